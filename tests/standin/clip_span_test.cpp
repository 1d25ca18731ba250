// Copying a span of a clip into a new clip: frames band for band, sound and motion cut to the same time.
#include "clip/clipformat.h"
#include "clip/scene.h"
#include "clip/synthetic.h"
#include "tests/standin/support/mosaicread.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace standin;

namespace
{

// The fixture writes a ten-frame source clip with sound and motion and keeps it open, and the
// tests copy parts of it with writeClipSpan. A copy is opened like any other clip and compared
// with the matching stretch of the source: frames by mosaic values, sound by bytes and motion by
// floats. Spans that can't be written must give an error and leave no file behind.
class ClipSpan : public ::testing::Test
{
protected:
    // GoogleTest skips the test body after a fatal failure here, so the tests can use source
    // without checking it for null.
    void SetUp() override
    {
        QJsonObject d = defaultDescription();
        d.insert("width", 48);
        d.insert("height", 40);
        d.insert("frameCount", 10);
        d.insert("camera", "Span Camera");
        d.insert("gyro", QJsonObject{{"rate", 200.0}, {"size", 3}});
        ClipContent content{d, [d](uint64_t i) { return renderScene(d, i); }, syntheticTone(48000, 2, 16, 20000),
                            syntheticMotion(200, 100, 3)};
        QString error;
        ASSERT_TRUE(writeClip(path("source.braw"), content, &error)) << error.toStdString();
        source = ClipFile::open(path("source.braw"), &error);
        ASSERT_TRUE(source) << error.toStdString();
    }

    QString path(const char* name) const { return dir.filePath(name); }

    // Members are destroyed in reverse order, so source goes before the directory that holds its
    // file.
    QTemporaryDir dir;
    std::unique_ptr<ClipFile> source;
};

TEST_F(ClipSpan, CopiesFramesSoundAndMotionOfTheSpan)
{
    // Starts and lengths count samples, not bytes or single values. One frame at 24 fps lasts 2000
    // sound samples and 8 1/3 motion samples, so 4 frames give 8000 and 33, rounded down from
    // 33.3. A start at frame 3 gives 6000 and 25.
    struct Case {
        uint64_t first, count;
        uint64_t soundStart, soundLength, motionStart, motionLength;
        const char* timecode;
    };
    // 10 frames at 24 fps; 20000 sound samples at 48 kHz; 100 motion samples at 200 Hz (longer than the clip).
    const Case cases[] = {
        {0, 4, 0, 8000, 0, 33, "01:00:00:00"},
        {3, 7, 6000, 14000, 25, 75, "01:00:00:03"}, // to the end: the rest of both streams
        {0, 10, 0, 20000, 0, 100, "01:00:00:00"},
        {2, 0, 0, 0, 0, 0, "01:00:00:02"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.first << "+" << c.count);
        std::vector<float> progress;
        QString error;
        // Without this, a file left by the previous case could be taken for the result of this
        // one.
        QFile::remove(path("span.braw"));
        ASSERT_TRUE(writeClipSpan(
            *source, c.first, c.count, path("span.braw"), [&](float share) { progress.push_back(share); }, &error))
            << error.toStdString();
        const auto span = ClipFile::open(path("span.braw"), &error);
        ASSERT_TRUE(span) << error.toStdString();
        EXPECT_EQ(span->frameCount(), c.count);
        EXPECT_EQ(span->frameRate(), source->frameRate());
        EXPECT_EQ(span->description().value("camera").toString(), "Span Camera");
        EXPECT_EQ(span->description().value("startTimecode").toString(), c.timecode);
        for (uint64_t f = 0; f < c.count; ++f) {
            Mosaic copied, original;
            ASSERT_TRUE(readMosaic(*span, f, &copied));
            ASSERT_TRUE(readMosaic(*source, c.first + f, &original));
            EXPECT_EQ(copied.values, original.values) << "frame " << f;
        }
        // Progress is reported once per frame, so an empty span reports nothing and back() below
        // must not be called for it.
        ASSERT_EQ(progress.size(), c.count);
        if (c.count > 0) {
            EXPECT_EQ(progress.back(), 1.0f);
        }
        const auto sound = span->audio();
        // Even the span without frames keeps its audio track, only with no samples in it.
        ASSERT_TRUE(sound);
        const auto& all = source->audio()->pcm;
        // A sound sample takes 4 bytes here: two channels of 16 bits.
        EXPECT_EQ(sound->pcm, std::vector<uint8_t>(all.begin() + c.soundStart * 4,
                                                   all.begin() + (c.soundStart + c.soundLength) * 4));
        const auto& motion = source->gyroSamples();
        // Each motion sample holds 3 floats, the size given in SetUp.
        EXPECT_EQ(span->gyroSamples(), std::vector<float>(motion.begin() + c.motionStart * 3,
                                                          motion.begin() + (c.motionStart + c.motionLength) * 3));
        EXPECT_EQ(span->description().value("gyro").toObject().value("count").toInt(), int(c.motionLength));
    }
}

TEST_F(ClipSpan, RefusesSpansOutsideTheClipAndUnwritableDestinations)
{
    // Frames 5 to 10 run one past the end, a start at 11 is refused even for no frames, and the
    // huge count can't fit. The last span is valid, so only its missing directory can make it
    // fail.
    const struct {
        uint64_t first, count;
        QString destination;
    } cases[] = {
        {5, 6, path("over.braw")},
        {11, 0, path("past.braw")},
        {0, UINT64_MAX, path("huge.braw")},
        {0, 2, path("no/such/dir.braw")},
    };
    for (const auto& c : cases) {
        QString error;
        EXPECT_FALSE(writeClipSpan(*source, c.first, c.count, c.destination, nullptr, &error));
        EXPECT_FALSE(error.isEmpty());
        EXPECT_FALSE(QFile::exists(c.destination));
    }
}

} // namespace
