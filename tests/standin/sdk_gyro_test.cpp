// The gyroscope interface: descriptive reads, block reads from the stored samples, and the shapes that bend them.
#include "tests/standin/support/sdkharness.h"

#include "clip/synthetic.h"

#include <cmath>

using namespace sdktest;

namespace
{

// Tests get their gyroscope interface from motion(), which builds a clip with known samples, opens
// it under optional faults and queries it. The expected values are generated again with
// syntheticMotion from the same rate, count and size.
class SdkGyro : public SdkTest
{
protected:
    // The result is empty if the clip fails to open, so callers assert it before use. A further
    // call in the same test makes a new file and replaces the codec and clip held from the
    // previous call.
    Ref<IBlackmagicRawClipGyroscopeMotion> motion(uint32_t count, uint32_t size, const QByteArray& faults = {})
    {
        const QString path = makeClip(QString("clip%1.braw").arg(clips++), ClipRecipe{{}, false, count, size, 250});
        codecRef = codec(faults);
        clipRef = open(codecRef.get(), path);
        Ref<IBlackmagicRawClipGyroscopeMotion> made;
        if (clipRef) {
            EXPECT_EQ(clipRef->QueryInterface(IID_IBlackmagicRawClipGyroscopeMotion, made.outVoid()), S_OK);
        }
        return made;
    }
    // The codec and clip are members so that they stay referenced after motion() returns; as
    // locals they would be released there.
    Ref<IBlackmagicRaw> codecRef;
    Ref<IBlackmagicRawClip> clipRef;
    int clips = 0;
};

TEST_F(SdkGyro, DescriptiveReadsAndBlocksComeFromTheStoredSamples)
{
    auto gyro = motion(10, 6);
    ASSERT_TRUE(gyro);
    float rate = 0;
    uint32_t count = 0, size = 0;
    EXPECT_EQ(gyro->GetSampleRate(&rate), S_OK);
    EXPECT_EQ(gyro->GetSampleCount(&count), S_OK);
    EXPECT_EQ(gyro->GetSampleSize(&size), S_OK);
    EXPECT_EQ(rate, 250.0f);
    EXPECT_EQ(count, 10u);
    EXPECT_EQ(size, 6u);

    // The samples are one flat array with 6 values each, so value i of a block starting at sample
    // s is at s * 6 + i. For the block at 8, that begins at index 48.
    const std::vector<float> stored = standin::syntheticMotion(250, 10, 6);
    std::vector<float> buffer(4 * 6, -1.0f);
    uint32_t read = 0;
    // Blocks of 4: 4, 4, then the 2 that remain.
    for (uint32_t start : {0u, 4u, 8u}) {
        ASSERT_EQ(gyro->GetSampleRange(start, 4, buffer.data(), &read), S_OK);
        EXPECT_EQ(read, std::min(4u, 10 - start));
        for (uint32_t i = 0; i < read * 6; ++i)
            EXPECT_EQ(buffer[i], stored[start * 6 + i]) << start << " " << i;
    }
    // A start equal to the count is a valid end position and reads 0 samples. Only a start beyond
    // it, such as 11 of 10, is an invalid argument.
    EXPECT_EQ(gyro->GetSampleRange(10, 4, buffer.data(), &read), S_OK);
    EXPECT_EQ(read, 0u);
    EXPECT_EQ(gyro->GetSampleRange(11, 1, buffer.data(), &read), E_INVALIDARG);
    EXPECT_EQ(gyro->GetSampleRange(0, 1, nullptr, &read), E_POINTER);
    EXPECT_EQ(gyro->GetSampleRange(0, 1, buffer.data(), nullptr), E_POINTER);
}

TEST_F(SdkGyro, SamplesReadShapeIsReportedWithoutOverrunningTheBuffer)
{
    // The reported number replaces the real one in the out-parameter only. Even 4097 comes back
    // unchanged for a request of 5, with a buffer of just 15 floats, so a caller must check it
    // before using it as a loop bound.
    for (uint32_t reported : {0u, 2u, 4097u}) {
        auto gyro =
            motion(8, 3, QByteArray(R"({"shapes": {"gyroSamplesRead": )") + QByteArray::number(reported) + "}}");
        ASSERT_TRUE(gyro);
        std::vector<float> buffer(5 * 3);
        uint32_t read = 99;
        ASSERT_EQ(gyro->GetSampleRange(0, 5, buffer.data(), &read), S_OK);
        EXPECT_EQ(read, reported);
    }
}

// A reported size other than the stored one sets the stride, so a buffer made from it is never overrun
// (the sanitizer build would catch a write past its end).
TEST_F(SdkGyro, ReportedSizeAndCountShapeTheReads)
{
    const std::vector<float> stored = standin::syntheticMotion(250, 4, 6);
    {
        // Each stored sample has 6 values but 3 are reported, so only the first 3 of each are
        // copied. Starting at sample 1, the buffer's second row begins at index 3 and matches
        // stored[12], the start of sample 2.
        auto gyro = motion(4, 6, R"({"shapes": {"gyroSize": 3}})");
        ASSERT_TRUE(gyro);
        std::vector<float> buffer(2 * 3);
        uint32_t read = 0;
        ASSERT_EQ(gyro->GetSampleRange(1, 2, buffer.data(), &read), S_OK);
        ASSERT_EQ(read, 2u);
        EXPECT_EQ(buffer[0], stored[6]);
        EXPECT_EQ(buffer[3], stored[12]);
    }
    {
        auto gyro = motion(4, 6, R"({"shapes": {"gyroSize": 8, "gyroCount": 10000000}})");
        ASSERT_TRUE(gyro);
        uint32_t count = 0;
        ASSERT_EQ(gyro->GetSampleCount(&count), S_OK);
        EXPECT_EQ(count, 10000000u);
        // The buffer has room for 2 samples although 4 are requested below, because only 2 remain
        // before the reported count: 10000000 - 9999998. The -1 fill shows that the zero checked
        // at index 6, past the 6 stored values, was really written.
        std::vector<float> buffer(2 * 8, -1.0f);
        uint32_t read = 0;
        // Far past the stored samples, reads go round them again.
        ASSERT_EQ(gyro->GetSampleRange(9999998, 4, buffer.data(), &read), S_OK);
        ASSERT_EQ(read, 2u);
        // 9999998 % 4 is 2, so the first row repeats stored sample 2, and the row at buffer[8]
        // repeats sample 3.
        EXPECT_EQ(buffer[0], stored[(9999998 % 4) * 6]);
        EXPECT_EQ(buffer[6], 0.0f);
        EXPECT_EQ(buffer[8], stored[(9999999 % 4) * 6]);
    }
}

TEST_F(SdkGyro, OneValueCanBeMadeNonFinite)
{
    // NaN needs its own flag because it compares unequal even to itself, so an equality check with
    // an expected value could not pass.
    struct Case {
        const char* value;
        bool nan;
        float expected;
    };
    // The non-finite values carry their own quotes because JSON has no number form for them, while
    // 2.5 is inserted as a plain number.
    for (const Case& c : {Case{"\"nan\"", true, 0}, Case{"\"inf\"", false, INFINITY},
                          Case{"\"-inf\"", false, -INFINITY}, Case{"2.5", false, 2.5f}}) {
        auto gyro = motion(6, 3,
                           QByteArray(R"({"shapes": {"gyroSampleValue": {"sample": 4, "index": 2, "value": )") +
                               c.value + "}}}");
        ASSERT_TRUE(gyro);
        std::vector<float> buffer(3 * 3);
        uint32_t read = 0;
        ASSERT_EQ(gyro->GetSampleRange(0, 3, buffer.data(), &read), S_OK);
        for (float v : buffer)
            EXPECT_TRUE(std::isfinite(v)) << c.value; // sample 4 is not in this block
        ASSERT_EQ(gyro->GetSampleRange(3, 3, buffer.data(), &read), S_OK);
        // The block starts at sample 3, so sample 4 is its row 1, and index 2 in that row is
        // buffer[5].
        const float bent = buffer[1 * 3 + 2];
        if (c.nan) {
            EXPECT_TRUE(std::isnan(bent));
        } else {
            EXPECT_EQ(bent, c.expected) << c.value;
        }
    }
}

TEST_F(SdkGyro, ClipMetadataIsWalkedInKeyOrderAndEndsWithSFalse)
{
    const QString path = makeClip(
        "m.braw", ClipRecipe{{{"metadata", QJsonObject{{"b_text", "two"}, {"a_whole", 7}, {"c_fraction", 0.1}}}}});
    Ref<IBlackmagicRaw> codec = this->codec();
    Ref<IBlackmagicRawClip> clip = open(codec.get(), path);
    ASSERT_TRUE(clip);
    Ref<IBlackmagicRawMetadataIterator> it;
    ASSERT_EQ(clip->GetMetadataIterator(it.out()), S_OK);
    QStringList keys;
    std::vector<int32_t> types;
    HRESULT step = S_OK;
    // The guard ends the walk after 10 steps, so an iterator that did not reach its end would fail
    // the checks below instead of looping forever.
    for (int guard = 0; step == S_OK && guard < 10; ++guard) {
        CFStringRef key = nullptr;
        LibVariant data;
        ASSERT_EQ(it->GetKey(&key), S_OK);
        ASSERT_EQ(it->GetData(&data), S_OK);
        keys << text(key);
        types.push_back(data->vt);
        // The recipe's 0.1 is a double, but the value arrives as a 32-bit float, hence the
        // comparison with 0.1f.
        if (data->vt == blackmagicRawVariantTypeFloat32) {
            EXPECT_EQ(data->fltVal, 0.1f);
        }
        CFRelease(key);
        step = it->Next();
    }
    EXPECT_EQ(step, S_FALSE);
    EXPECT_EQ(keys, (QStringList{"a_whole", "b_text", "c_fraction"}));
    // The types follow key order, not the order in the recipe: the whole number gives 4, the text
    // 7 and the fraction 6.
    EXPECT_EQ(types, (std::vector<int32_t>{4, 7, 6}));
    const std::vector<QJsonObject> reads = calls("MetadataIterator.GetData");
    ASSERT_EQ(reads.size(), 3u);
    EXPECT_EQ(reads[1].value("args").toObject(), (QJsonObject{{"key", "b_text"}, {"type", 7}, {"value", "two"}}));
    CFStringRef after = nullptr;
    // Once the walk is over there is no current entry, so reading a key fails, while a further
    // Next repeats S_FALSE.
    EXPECT_EQ(it->GetKey(&after), E_FAIL);
    EXPECT_EQ(it->Next(), S_FALSE);
}

} // namespace
