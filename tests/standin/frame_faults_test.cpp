// Faults and shapes along the frame chain, the calls it traces, and that every object of it is released.
#include "tests/standin/support/frame_harness.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <map>
#include <set>

using namespace frametest;

namespace
{

const uint32_t kWidth = 96, kHeight = 64;

// Reads frame 1 of a new two-frame clip under the given faults and returns what the callbacks
// recorded. If the clip does not open, the record comes back empty, so a comparison with expected
// events fails instead of the chain running on nothing.
ChainRecord runChain(const QByteArray& faults, bool cuda = false,
                     BlackmagicRawResolutionScale scale = blackmagicRawResolutionScaleFull)
{
    // Both variables are set before the clip is opened and, being declared first, are restored
    // after the clip and the callback are destroyed.
    ScopedEnv env("BRAW_STANDIN_FAULTS", faults);
    ScopedEnv device("BRAW_STANDIN_CUDA", "");
    OpenedClip opened(kWidth, kHeight, 2, 3, cuda);
    ChainCallback chain;
    chain.clipAttributes = opened.clipAttributes.get();
    chain.scale = scale;
    if (opened.ok())
        opened.read(1, chain);
    return chain.record;
}

using Events = std::vector<std::pair<std::string, HRESULT>>;

// Pairs each event with the result at the same index, so order, names and codes are compared in
// one step. It relies on the record holding a result for every event.
Events events(const ChainRecord& record)
{
    Events out;
    for (size_t i = 0; i < record.events.size(); ++i)
        out.emplace_back(record.events[i], record.results[i]);
    return out;
}

} // namespace

// A failure in a step ends the chain there, with that step as the last event. The decode is the
// exception: its failure is still followed by ProcessComplete, which carries the same code.
TEST(FrameFaults, EveryStepOfTheChainCanFail)
{
    const HRESULT fail = E_FAIL, ok = S_OK;
    struct Case {
        const char* faults;
        Events want;
    };
    // The strings are the codes as hexadecimal text: 0x80000008 is expected as E_FAIL, 0x80000007
    // as E_ABORT and 0x80000003 as E_INVALIDARG. Submit is called twice in a chain, so "after": 1
    // lets the read job through and fails the decode job. The last row has no fault and shows the
    // whole chain.
    const Case cases[] = {
        {R"({"Job.ReadComplete": "0x80000008"})", {{"ReadComplete", fail}}},
        {R"({"Frame.CloneFrameProcessingAttributes": "0x80000008"})",
         {{"ReadComplete", ok}, {"CloneFrameProcessingAttributes", fail}}},
        {R"({"Frame.SetResourceFormat": "0x80000008"})", {{"ReadComplete", ok}, {"SetResourceFormat", fail}}},
        {R"({"Frame.SetResolutionScale": "0x80000008"})", {{"ReadComplete", ok}, {"SetResolutionScale", fail}}},
        {R"({"Frame.CreateJobDecodeAndProcessFrame": "0x80000008"})",
         {{"ReadComplete", ok}, {"CreateJobDecodeAndProcessFrame", fail}}},
        {R"({"Job.Submit": {"result": "0x80000008", "after": 1}})", {{"ReadComplete", ok}, {"Submit", fail}}},
        {R"({"Job.DecodeComplete": "0x80000007"})",
         {{"ReadComplete", ok}, {"DecodeComplete", E_ABORT}, {"ProcessComplete", E_ABORT}}},
        {R"({"Job.ProcessComplete": "0x80000003"})",
         {{"ReadComplete", ok}, {"DecodeComplete", ok}, {"ProcessComplete", E_INVALIDARG}}},
        {R"({})", {{"ReadComplete", ok}, {"DecodeComplete", ok}, {"ProcessComplete", ok}}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(events(runChain(c.faults)), c.want) << c.faults;
}

TEST(FrameFaults, ADecodeFaultAnsweringSuccessHandsOutNoImage)
{
    const HRESULT ok = S_OK;
    for (bool cuda : {false, true}) {
        // The fault's value 0 is S_OK, so the fault is still applied but reports success. A caller
        // therefore can't take a good result as proof that there is an image.
        const ChainRecord record = runChain(R"({"Job.DecodeComplete": 0})", cuda);
        EXPECT_EQ(events(record), (Events{{"ReadComplete", ok}, {"DecodeComplete", ok}, {"ProcessComplete", ok}}))
            << cuda;
        EXPECT_TRUE(record.pixels.empty()) << cuda; // the callback saw no image
    }
}

TEST(FrameFaults, ProcessedImageSizesAreShapedAndBacked)
{
    struct Case {
        const char* faults;
        uint32_t width, height;
    };
    // Each row changes one side and expects the other to keep the clip's own size.
    const Case cases[] = {
        {R"({"shapes": {"processedImageWidth": 0}})", 0, kHeight},
        {R"({"shapes": {"processedImageWidth": 32768}})", 32768, kHeight},
        {R"({"shapes": {"processedImageWidth": 32769}})", 32769, kHeight},
        {R"({"shapes": {"processedImageHeight": 32769}})", kWidth, 32769},
    };
    for (const Case& c : cases) {
        const ChainRecord record = runChain(c.faults);
        EXPECT_EQ(record.width, c.width) << c.faults;
        EXPECT_EQ(record.height, c.height) << c.faults;
        // The size follows the shaped sides and not the clip's: a width of 32769 gives 32769 * 64
        // * 8 = 16777728 bytes.
        EXPECT_EQ(record.sizeBytes, uint64_t(c.width) * c.height * 8) << c.faults;
        // The developed picture sits in the top left of the larger buffer, which was read in full.
        if (c.width > kWidth) {
            // Index 3 is the alpha of the first pixel, fully opaque where the picture was written.
            // The condition also keeps the index away from the zero width, which has no pixels.
            EXPECT_EQ(record.pixels[3], 65535);
        }
    }
}

TEST(FrameFaults, DeviceBufferSizesAreShaped)
{
    // Signed 64-bit, so that the extra of -1 can be added: 96 * 64 * 8 = 49152 becomes 49151.
    const int64_t image = int64_t(kWidth) * kHeight * 8;
    for (int64_t extra : {int64_t(-1), int64_t(0), int64_t(16777216), int64_t(16777217)}) {
        // The raw string stops after the colon, the number is appended, and the last two braces
        // close "shapes" and the whole object.
        const QByteArray faults = R"({"shapes": {"deviceBufferExtra": )" + QByteArray::number(qlonglong(extra)) + "}}";
        const ChainRecord record = runChain(faults, true);
        EXPECT_NE(record.resourceType, blackmagicRawResourceTypeBufferCPU);
        EXPECT_EQ(record.sizeBytes, image + extra) << extra;
        EXPECT_EQ(record.copyResult, S_OK) << extra; // the device buffer backs the size it reports
    }
}

TEST(FrameFaults, AttributeShapesBendTheAnswers)
{
    ScopedEnv env("BRAW_STANDIN_FAULTS",
                  R"({"shapes": {"frameReadOnly": ["wbkv"], "frameListCount": {"fiso": 512},
                                 "frameRange": {"expo": [-2, 2]}},
                      "Frame.GetMetadataIterator": "0x80000008"})");
    OpenedClip opened(kWidth, kHeight, 2);
    ChainCallback chain;
    chain.keepFrame = true;
    opened.read(0, chain);
    ASSERT_TRUE(chain.keptFrame);
    Ref<IBlackmagicRawMetadataIterator> iterator;
    // The fault must leave the output empty as well as return the code, so no half-made iterator
    // reaches the caller.
    EXPECT_EQ(chain.keptFrame->GetMetadataIterator(iterator.out()), E_FAIL);
    EXPECT_FALSE(iterator);

    Ref<IBlackmagicRawFrameProcessingAttributes> attributes;
    ASSERT_EQ(chain.keptFrame->CloneFrameProcessingAttributes(attributes.out()), S_OK);
    Variant low, high;
    variantInit(&low);
    variantInit(&high);
    bool readOnly = false;
    ASSERT_EQ(attributes->GetFrameAttributeRange(fourCC("wbkv"), &low, &high, &readOnly), S_OK);
    EXPECT_TRUE(readOnly);
    // The tint is not named in the faults, so it shows that the read-only flag is bent for the
    // listed attribute alone. It also has to reset the flag, which is still true from the call
    // before.
    ASSERT_EQ(attributes->GetFrameAttributeRange(fourCC("wbtn"), &low, &high, &readOnly), S_OK);
    EXPECT_FALSE(readOnly);
    ASSERT_EQ(attributes->GetFrameAttributeRange(fourCC("expo"), &low, &high, &readOnly), S_OK);
    EXPECT_EQ(low.fltVal, -2.0f);
    EXPECT_EQ(high.fltVal, 2.0f);
    variantClear(&low);
    variantClear(&high);
    uint32_t count = 0;
    // A null array asks for the count alone, so the 512 can be checked without room for the
    // entries.
    ASSERT_EQ(attributes->GetFrameAttributeList(fourCC("fiso"), nullptr, &count, &readOnly), S_OK);
    EXPECT_EQ(count, 512u);
}

TEST(FrameFaults, TheChainIsTracedAndEveryObjectReleased)
{
    QTemporaryDir dir;
    const QString tracePath = dir.filePath("trace.jsonl");
    {
        // The inner block ends the callback, then the clip, then this variable, so the releases
        // are in the trace before the file is read below.
        ScopedEnv trace("BRAW_STANDIN_TRACE", tracePath.toUtf8());
        OpenedClip opened(kWidth, kHeight, 2);
        ASSERT_TRUE(opened.ok());
        ChainCallback chain;
        chain.clipAttributes = opened.clipAttributes.get();
        chain.scale = blackmagicRawResolutionScaleHalf;
        opened.read(1, chain);
        ASSERT_EQ(chain.record.events.size(), 3u);
    }
    QFile file(tracePath);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    std::map<std::string, int> calls;
    // QJsonValue gives numbers as doubles, so the object numbers are kept as they come and matched
    // exactly.
    std::set<double> alive;
    std::set<std::string> kinds;
    for (const QByteArray& line : file.readAll().split('\n')) {
        if (line.isEmpty())
            continue;
        const QJsonObject entry = QJsonDocument::fromJson(line).object();
        const std::string call = entry.value("call").toString().toStdString();
        ++calls[call];
        const double object = entry.value("object").toDouble();
        // The lengths 8 and 10 are those of ".created" and ".destroyed". The size test comes first
        // because compare throws if its start lies beyond the string. For "Frame.created", 13
        // characters long, the comparison starts at 5.
        if (call.size() > 8 && call.compare(call.size() - 8, 8, ".created") == 0) {
            alive.insert(object);
            kinds.insert(call);
        } else if (call.size() > 10 && call.compare(call.size() - 10, 10, ".destroyed") == 0) {
            alive.erase(object);
        }
        if (call == "Frame.SetResolutionScale") {
            EXPECT_EQ(entry.value("args").toObject().value("scale").toString(), "half");
        }
        if (call == "Frame.SetResourceFormat") {
            EXPECT_EQ(entry.value("args").toObject().value("format").toString(), "16al");
        }
    }
    // Each creation adds its number and each destruction takes it out, so what remains was never
    // released.
    EXPECT_TRUE(alive.empty()) << alive.size() << " objects never released";
    // Without this check the set above would also be empty if no object had ever been traced.
    for (const char* kind : {"Frame.created", "FrameProcessingAttributes.created", "ProcessedImage.created"})
        EXPECT_TRUE(kinds.count(kind)) << kind;
    for (const char* call : {"Frame.GetFrameIndex", "Frame.CloneFrameProcessingAttributes", "Frame.SetResourceFormat",
                             "Frame.SetResolutionScale", "Frame.CreateJobDecodeAndProcessFrame",
                             "ProcessedImage.GetWidth", "ProcessedImage.GetResource", "ProcessedImage.GetResourceType"})
        EXPECT_EQ(calls[call], 1) << call;
    // One submit is for the read job and one for the decode job.
    EXPECT_EQ(calls["Job.Submit"], 2);
}
