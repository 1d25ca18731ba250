// Clips written by brawclip, opened through the SDK stand-in in process: the frames report the white balance,
// tint, ISO, exposure and timecode that the clip records and that brawclip info shows, whichever way they were
// given.
#include "tests/standin/support/brawclip_run.h"
#include "tests/standin/support/frame_harness.h"

#include <QJsonArray>

#include <gtest/gtest.h>

using namespace brawcliptest;
using namespace frametest;

namespace
{

// Copies the characters out of the CFString, so the result stays valid after report releases the
// string. The length is passed along, so no closing zero is needed.
QString text(CFStringRef string)
{
    return QString::fromUtf16(reinterpret_cast<const char16_t*>(CFStringGetCharactersPtr(string)),
                              CFStringGetLength(string));
}

// Turns an SDK variant into the JSON value that info would show for it, so that both sides can be
// compared directly. The tag in vt picks which member is read; a tag without a case gives
// Undefined, and inserting that into a QJsonObject leaves the key out.
QJsonValue json(const Variant& v)
{
    switch (v.vt) {
    case blackmagicRawVariantTypeU8:
        // A U8 is taken as a flag: 1 becomes true, not the number 1.
        return v.uiVal != 0;
    case blackmagicRawVariantTypeS16:
        return v.iVal;
    case blackmagicRawVariantTypeS32:
        return v.intVal;
    case blackmagicRawVariantTypeU32:
        // QJsonValue has no unsigned constructor. A double holds each 32-bit value exactly, where
        // an int would turn 4294967295 into -1.
        return double(v.uintVal);
    case blackmagicRawVariantTypeFloat32:
        return double(v.fltVal);
    case blackmagicRawVariantTypeString:
        return text(v.bstrVal);
    default:
        return QJsonValue(QJsonValue::Undefined);
    }
}

// What one frame reports: its metadata entries, its timecode, the clip's timecode for it and its attributes.
struct FrameReport {
    QJsonObject metadata;
    // The same timecode by two routes: asked of the frame itself, and asked of the clip by frame
    // index. Either stays empty when its call fails, which then differs from the expected text.
    QString timecode, clipTimecode;
    QJsonObject attributes; // by attribute id
};

// Reads one frame through the callback chain, then questions the kept frame after the read. If no
// frame arrives, the test is marked failed and the report comes back empty, so that nothing below
// touches a null pointer.
FrameReport report(OpenedClip& opened, uint64_t index)
{
    FrameReport r;
    ChainCallback chain;
    // Must be set before the read, since the frame is picked up from keptFrame afterwards.
    chain.keepFrame = true;
    opened.read(index, chain);
    IBlackmagicRawFrame* frame = chain.keptFrame.get();
    if (!frame) {
        ADD_FAILURE() << "frame " << index << " was not read";
        return r;
    }
    Ref<IBlackmagicRawMetadataIterator> iterator;
    EXPECT_EQ(frame->GetMetadataIterator(iterator.out()), S_OK);
    // The iterator already stands on the first entry, so the first pass runs without a call to
    // Next; any result but S_OK ends the loop. The null check is needed because the EXPECT above
    // does not stop the function.
    for (HRESULT at = S_OK; iterator && at == S_OK; at = iterator->Next()) {
        CFStringRef key = nullptr;
        Variant value;
        variantInit(&value);
        if (iterator->GetKey(&key) == S_OK && iterator->GetData(&value) == S_OK)
            r.metadata.insert(text(key), json(value));
        // The key is released even when GetData failed, and the variant is cleared on each pass;
        // json and text have copied what they need by then.
        if (key)
            CFRelease(key);
        variantClear(&value);
    }
    CFStringRef code = nullptr;
    if (frame->GetTimecode(&code) == S_OK) {
        r.timecode = text(code);
        CFRelease(code);
    }
    // The variable is used again for the second string. Each release sits inside the branch of its
    // own successful call, so the first string is not released twice when this call fails.
    if (opened.clip->GetTimecodeForFrame(index, &code) == S_OK) {
        r.clipTimecode = text(code);
        CFRelease(code);
    }
    Ref<IBlackmagicRawFrameProcessingAttributes> attributes;
    EXPECT_EQ(frame->CloneFrameProcessingAttributes(attributes.out()), S_OK);
    const std::pair<const char*, uint32_t> ids[] = {
        {"wbkv", fourCC("wbkv")}, {"wbtn", fourCC("wbtn")}, {"fiso", fourCC("fiso")}, {"expo", fourCC("expo")}};
    for (const auto& [name, id] : ids) {
        Variant value;
        variantInit(&value);
        if (attributes && attributes->GetFrameAttribute(id, &value) == S_OK)
            r.attributes.insert(name, json(value));
        variantClear(&value);
    }
    return r;
}

class BrawclipFrames : public BrawclipTest
{
};

// Each case makes a clip of three frames, reads it through info and through the SDK, and holds
// both against one row of expected values. A mismatch therefore shows which of the two readers
// departs from what was recorded.
TEST_F(BrawclipFrames, RecordedValuesReadTheSameThroughTheSdkAndInfo)
{
    // The later rows settle which source wins. With --iso 200 and a file that says 3200, the clip
    // records 3200 while --kelvin 4000 stands, as the file does not name it. Frame metadata that
    // claims ISO 6400 beside --iso 200 still reads as 200.
    const struct {
        const char* name;
        QStringList options;
        QByteArray file; // a --description file when not empty
        double kelvin, tint, iso, exposure;
        const char* firstTimecode;
        // Frame index 2, two frames on at 24 a second: 10:00:00:22 carries into the next second as
        // 10:00:01:00, and 23:59:59:23 wraps past midnight to 00:00:00:01.
        const char* thirdTimecode;
    } cases[] = {
        {"defaults", {}, {}, 5600, 0, 800, 0, "01:00:00:00", "01:00:00:02"},
        {"options",
         {"--kelvin", "3200", "--tint", "-12", "--iso", "1600", "--exposure", "1.25", "--timecode", "10:00:00:22"},
         {},
         3200,
         -12,
         1600,
         1.25,
         "10:00:00:22",
         "10:00:01:00"},
        {"file",
         {},
         R"({"kelvin": 7500, "tint": 20, "iso": 400, "exposure": -2.5, "startTimecode": "23:59:59:23"})",
         7500,
         20,
         400,
         -2.5,
         "23:59:59:23",
         "00:00:00:01"},
        {"file over options",
         {"--kelvin", "4000", "--iso", "200"},
         R"({"iso": 3200})",
         4000,
         0,
         3200,
         0,
         "01:00:00:00",
         "01:00:00:02"},
        {"frame metadata removed",
         {"--tint", "7"},
         R"({"frameMetadata": null})",
         5600,
         7,
         800,
         0,
         "01:00:00:00",
         "01:00:00:02"},
        {"frame metadata that disagrees",
         {"--iso", "200"},
         R"({"frameMetadata": {"iso": 6400, "white_balance_kelvin": 9000, "timecode": "02:00:00:00", "lens": "50mm"}})",
         5600,
         0,
         200,
         0,
         "01:00:00:00",
         "01:00:00:02"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The row's index in the table names the clip, so each case gets a file of its own.
        const QString clip = path(QStringLiteral("%1.braw").arg(&c - cases));
        // The rate is fixed at 24 because the expected third timecodes carry after frame 23.
        QStringList args = QStringList{"make", clip, "--size", "32x16", "--frames", "3", "--fps", "24"} + c.options;
        if (!c.file.isEmpty())
            args << "--description" << file("d.json", c.file);
        const Outcome made = brawclip(args);
        ASSERT_EQ(made.status, 0) << made.err.toStdString();

        const QJsonObject shown = info(clip);
        EXPECT_EQ(shown.value("kelvin").toDouble(), c.kelvin);
        EXPECT_EQ(shown.value("tint").toDouble(), c.tint);
        EXPECT_EQ(shown.value("iso").toDouble(), c.iso);
        EXPECT_EQ(shown.value("exposure").toDouble(), c.exposure);
        EXPECT_EQ(shown.value("startTimecode").toString(), c.firstTimecode);

        OpenedClip opened(clip);
        ASSERT_TRUE(opened.ok());
        const FrameReport first = report(opened, 0), third = report(opened, 2);
        // White balance, tint, ISO and exposure are recorded once for the clip, so the first and
        // third frames must agree on them; only the timecode moves.
        for (const FrameReport* r : {&first, &third}) {
            EXPECT_EQ(r->attributes.value("wbkv").toDouble(), c.kelvin);
            EXPECT_EQ(r->attributes.value("wbtn").toDouble(), c.tint);
            EXPECT_EQ(r->attributes.value("fiso").toDouble(), c.iso);
            EXPECT_EQ(r->attributes.value("expo").toDouble(), c.exposure);
            EXPECT_EQ(r->metadata.value("white_balance_kelvin").toDouble(), c.kelvin);
            EXPECT_EQ(r->metadata.value("white_balance_tint").toDouble(), c.tint);
            EXPECT_EQ(r->metadata.value("iso").toDouble(), c.iso);
        }
        // Three routes to one timecode: the frame, the clip by index, and the frame's metadata
        // entry.
        for (const QString& timecode :
             {first.timecode, first.clipTimecode, first.metadata.value("timecode").toString()})
            EXPECT_EQ(timecode, c.firstTimecode);
        for (const QString& timecode :
             {third.timecode, third.clipTimecode, third.metadata.value("timecode").toString()})
            EXPECT_EQ(timecode, c.thirdTimecode);
        // info shows the first frame's metadata entry for entry.
        EXPECT_EQ(shown.value("frameMetadata").toObject(), first.metadata);
    }
}

} // namespace
