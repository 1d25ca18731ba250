// Round trips through the clip writer and reader: description, mosaic bands, sound and motion data.
#include "clip/bands.h"
#include "clip/clipformat.h"
#include "clip/scene.h"
#include "clip/synthetic.h"
#include "tests/standin/support/mosaicread.h"

#include <QJsonArray>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <random>
#include <thread>

using namespace standin;

namespace
{

// Each fixture test takes the same path: build a description, wrap it in ClipContent with a frame
// callback, sound and motion, write it with writeClip, reopen it with ClipFile::open and compare
// what the reader returns with what went in. Frames come from randomMosaic, which depends only on
// size and index, so the expected values are generated again instead of being kept. The last test
// needs no file and asks frameMetadataFor directly.
QJsonObject smallDescription(uint32_t width, uint32_t height, uint64_t frames)
{
    QJsonObject d = defaultDescription();
    d.insert("width", double(width));
    d.insert("height", double(height));
    d.insert("frameCount", double(frames));
    return d;
}

// A mosaic of pseudo-random 12-bit values, different for every frame.
Mosaic randomMosaic(uint32_t width, uint32_t height, uint64_t index)
{
    Mosaic m{width, height, std::vector<uint16_t>(size_t(width) * height)};
    // The seed depends on the index alone: frame 0 gets 1, frame 1 gets 7920. The standard fixes
    // the output of mt19937, so a second call with the same arguments repeats the values, which
    // the comparisons below rely on.
    std::mt19937 random(uint32_t(index * 7919 + 1));
    for (auto& v : m.values)
        v = uint16_t(random() & 0xFFF);
    return m;
}

// GoogleTest builds a new fixture for each test, so each has its own directory, removed with the
// fixture. File names only need to differ within one test.
class ClipRoundTrip : public ::testing::Test
{
protected:
    QString path(const char* name) const { return dir.filePath(name); }
    QTemporaryDir dir;
};

TEST_F(ClipRoundTrip, DescriptionComesBackWithDefaultsFilledIn)
{
    QJsonObject d = smallDescription(48, 32, 2);
    d.insert("camera", "Test Camera");
    d.insert("gammas", QJsonArray{"Blackmagic Design Video"});
    d.insert("attributes", QJsonObject{{"gama", QJsonObject{{"readonly", true}}}});
    d.insert("frameRate", 23.976);
    // With kelvin left out, the value read back can only have come from the defaults.
    d.remove("kelvin");
    // No sound and no motion are supplied, so the description read back must have neither an audio
    // nor a gyro entry.
    ClipContent content{d, [](uint64_t i) { return randomMosaic(48, 32, i); }, nullptr, {}};
    QString error;
    ASSERT_TRUE(writeClip(path("d.braw"), content, &error)) << error.toStdString();

    const auto clip = ClipFile::open(path("d.braw"), &error);
    ASSERT_TRUE(clip) << error.toStdString();
    const QJsonObject& back = clip->description();
    EXPECT_EQ(back.value("camera").toString(), "Test Camera");
    EXPECT_EQ(back.value("gammas").toArray(), QJsonArray{"Blackmagic Design Video"});
    EXPECT_EQ(back.value("attributes"), d.value("attributes"));
    EXPECT_EQ(back.value("kelvin"), defaultDescription().value("kelvin"));
    EXPECT_FALSE(back.contains("audio"));
    EXPECT_FALSE(back.contains("gyro"));
    // The rate is kept as the camera stores it: single precision.
    EXPECT_EQ(clip->frameRate(), 23.976f);
    // The JSON number is the float widened to double, about 23.97599983, so a comparison with the
    // literal 23.976 would fail.
    EXPECT_EQ(back.value("frameRate").toDouble(), double(23.976f));
    EXPECT_EQ(clip->width(), 48u);
    EXPECT_EQ(clip->height(), 32u);
    EXPECT_EQ(clip->frameCount(), 2u);
    EXPECT_EQ(clip->audio(), nullptr);
    EXPECT_TRUE(clip->gyroSamples().empty());
}

TEST_F(ClipRoundTrip, MosaicBandsComeBackExactly)
{
    struct Case {
        uint32_t width, height;
        uint64_t frames;
    };
    // The 1x1 and 7x5 cases have odd sides, so the incomplete 2x2 colour cells at the right and
    // bottom edges must survive as well.
    for (const Case& c : {Case{1, 1, 1}, Case{7, 5, 3}, Case{64, 17, 2}, Case{640, 360, 2}, Case{130, 2000, 1}}) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height);
        // The frame callback refers to c, so content must not outlive this pass of the loop.
        ClipContent content{smallDescription(c.width, c.height, c.frames),
                            [&](uint64_t i) { return randomMosaic(c.width, c.height, i); },
                            nullptr,
                            {}};
        QString error;
        ASSERT_TRUE(writeClip(path("m.braw"), content, &error)) << error.toStdString();
        const auto clip = ClipFile::open(path("m.braw"), &error);
        ASSERT_TRUE(clip) << error.toStdString();
        for (uint64_t f = 0; f < c.frames; ++f) {
            Mosaic m;
            ASSERT_TRUE(readMosaic(*clip, f, &m));
            EXPECT_EQ(m.values, randomMosaic(c.width, c.height, f).values);
            // The bands cover every row once, in order, none empty.
            uint32_t expectedFirst = 0;
            ASSERT_GE(clip->bandCount(f), 1u);
            // No band may be empty, so there can't be more bands than rows. The clip of height 1
            // must have exactly one.
            ASSERT_LE(clip->bandCount(f), std::min(c.height, kMaxBands));
            for (uint32_t b = 0; b < clip->bandCount(f); ++b) {
                uint32_t first = 0, rows = 0;
                clip->bandRows(f, b, &first, &rows);
                EXPECT_EQ(first, expectedFirst);
                EXPECT_GT(rows, 0u);
                expectedFirst = first + rows;
            }
            EXPECT_EQ(expectedFirst, c.height);
        }
        Mosaic none;
        // Valid indices end at c.frames - 1, so this asks for the first frame past the end.
        EXPECT_FALSE(readMosaic(*clip, c.frames, &none));
        std::vector<uint16_t> buffer(size_t(c.width) * c.height);
        // The band index is one too high here, while the buffer has its full size, so only the
        // index can be the reason for the refusal.
        EXPECT_FALSE(clip->readBand(0, clip->bandCount(0), buffer.data()));
        EXPECT_EQ(clip->bandCount(c.frames), 0u);
    }
}

TEST_F(ClipRoundTrip, BandsDecompressConcurrently)
{
    const uint32_t w = 256, h = 512;
    ClipContent content{smallDescription(w, h, 1), [&](uint64_t i) { return randomMosaic(w, h, i); }, nullptr, {}};
    QString error;
    ASSERT_TRUE(writeClip(path("c.braw"), content, &error)) << error.toStdString();
    const auto clip = ClipFile::open(path("c.braw"), &error);
    ASSERT_TRUE(clip);
    // One buffer holds the whole mosaic, and readBand gets its start whichever band is asked for.
    // The bands cover separate rows, so the threads write to separate parts of it without a lock.
    std::vector<uint16_t> out(size_t(w) * h, 0);
    std::atomic<uint32_t> next{0};
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&] {
            // The atomic increment hands each band to one thread only. A thread stops at the first
            // index past the last band, so next ends 8 above the band count.
            for (uint32_t b = next++; b < clip->bandCount(0); b = next++)
                failures += clip->readBand(0, b, out.data()) ? 0 : 1;
        });
    // The threads use locals of this test by reference, so they have to be joined before the
    // results are read and before those locals go away.
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(failures, 0);
    EXPECT_EQ(out, randomMosaic(w, h, 0).values);
}

TEST_F(ClipRoundTrip, SoundAndMotionComeBack)
{
    struct Case {
        uint32_t rate, channels, depth;
    };
    for (const Case& c : {Case{48000, 2, 16}, Case{96000, 1, 24}, Case{44100, 6, 24}}) {
        SCOPED_TRACE(testing::Message() << c.rate << "/" << c.channels << "/" << c.depth);
        QJsonObject d = smallDescription(16, 16, 2);
        // The count is left out on purpose: the description read back must give 37, which follows
        // from the motion data and the size of 6 values per sample.
        d.insert("gyro", QJsonObject{{"rate", 200.0}, {"size", 6}});
        const auto sound = syntheticTone(c.rate, c.channels, c.depth, 4001);
        const std::vector<float> motion = syntheticMotion(200, 37, 6);
        ClipContent content{d, [](uint64_t i) { return randomMosaic(16, 16, i); }, sound, motion};
        QString error;
        ASSERT_TRUE(writeClip(path("s.braw"), content, &error)) << error.toStdString();
        const auto clip = ClipFile::open(path("s.braw"), &error);
        ASSERT_TRUE(clip) << error.toStdString();
        const auto back = clip->audio();
        ASSERT_TRUE(back);
        EXPECT_EQ(back->sampleRate, c.rate);
        EXPECT_EQ(back->channels, c.channels);
        EXPECT_EQ(back->bitDepth, c.depth);
        EXPECT_EQ(back->pcm, sound->pcm);
        const QJsonObject audio = clip->description().value("audio").toObject();
        // Samples are counted per channel, so 4001 is expected for one, two and six channels
        // alike.
        EXPECT_EQ(audio.value("sampleCount").toInt(), 4001);
        EXPECT_EQ(clip->gyroSamples(), motion);
        const QJsonObject gyro = clip->description().value("gyro").toObject();
        EXPECT_EQ(gyro.value("count").toInt(), 37);
        EXPECT_EQ(gyro.value("size").toInt(), 6);
        EXPECT_EQ(gyro.value("rate").toDouble(), 200.0);
    }
}

TEST_F(ClipRoundTrip, EmptyClipAndEmptyMotionStream)
{
    QJsonObject d = smallDescription(16, 16, 0);
    // A gyro entry with a count of 0 declares a stream without samples. The entry must come back
    // although the sample list is empty, unlike a clip that never declared one.
    d.insert("gyro", QJsonObject{{"rate", 0.0}, {"size", 2}, {"count", 0}});
    // With a frame count of 0 there is no frame to ask for, so the frame callback can be null.
    ClipContent content{d, nullptr, nullptr, {}};
    QString error;
    ASSERT_TRUE(writeClip(path("e.braw"), content, &error)) << error.toStdString();
    const auto clip = ClipFile::open(path("e.braw"), &error);
    ASSERT_TRUE(clip) << error.toStdString();
    EXPECT_EQ(clip->frameCount(), 0u);
    // In an empty clip even frame 0 is past the end, and the answer is zero bands.
    EXPECT_EQ(clip->bandCount(0), 0u);
    EXPECT_TRUE(clip->description().contains("gyro"));
    EXPECT_TRUE(clip->gyroSamples().empty());
}

TEST(ClipDescription, TimecodeAdvancesWithTheFrameIndex)
{
    struct Case {
        const char* start;
        double rate;
        uint64_t index;
        const char* expected;
    };
    // Timecodes count whole frames per second: 23.976 counts as 24, so 24 frames make one second,
    // and at 29.97 frame 29 is the last of its second, so one more wraps past midnight to zero. At
    // 24, index 25 is one second and one frame. A start that can't be parsed is passed on
    // unchanged.
    const Case cases[] = {
        {"01:00:00:00", 24, 0, "01:00:00:00"},      {"01:00:00:00", 24, 25, "01:00:01:01"},
        {"00:59:59:23", 24, 1, "01:00:00:00"},      {"23:59:59:29", 29.97, 1, "00:00:00:00"},
        {"10:00:00:00", 23.976, 24, "10:00:01:00"}, {"not a timecode", 24, 3, "not a timecode"},
    };
    for (const Case& c : cases) {
        QJsonObject d = defaultDescription();
        d.insert("startTimecode", c.start);
        d.insert("frameRate", c.rate);
        EXPECT_EQ(frameMetadataFor(d, c.index).value("timecode").toString(), c.expected) << c.start << " +" << c.index;
        // The other metadata must pass through unchanged whatever the index.
        EXPECT_EQ(frameMetadataFor(d, c.index).value("iso"), d.value("frameMetadata").toObject().value("iso"));
    }
}

} // namespace
