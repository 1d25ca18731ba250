// The editor's times and scales through the bridge and Debian's ffmpeg: plain-number seeks give the frames and
// sound they name, a time ffmpeg cannot read fails as ffmpeg fails, and a scale without a leading width gets
// full-size frames.
#include "tests/support/encoder_support.h"

#include <QFile>
#include <QRegularExpression>

#include <gtest/gtest.h>

namespace
{

constexpr int kFrames = 48;

RunResult runBridge(const QStringList& ffmpegArgs)
{
    RunOptions options;
    options.timeoutMs = 120000;
    return runHelper(QStringList{"--ffmpeg", "camera"} + ffmpegArgs, options);
}

RunResult runFfmpeg(const QStringList& arguments)
{
    RunOptions options;
    options.timeoutMs = 120000;
    return runProgram(buildDir() + "/bin/ffmpeg", arguments, options);
}

// Every video frame's checksum as rgba64le, one line each, in order.
QStringList frameSums(const QString& film)
{
    const RunResult r =
        runFfmpeg({"-v", "error", "-i", film, "-map", "0:v", "-pix_fmt", "rgba64le", "-f", "framemd5", "-"});
    QStringList sums;
    for (const QByteArray& line : r.out.split('\n')) {
        const QList<QByteArray> fields = line.split(',');
        if (!line.startsWith('#') && fields.size() == 6)
            sums << QString::fromLatin1(fields[5].trimmed());
    }
    return sums;
}

// The first sound stream's length: its samples over its rate.
double soundSeconds(const QString& film)
{
    const QStringList first{"-v", "error", "-select_streams", "a:0", "-of", "csv=p=0"};
    const double rate = runTool("ffprobe", first + QStringList{"-show_entries", "stream=sample_rate", film}).toDouble();
    qint64 samples = 0;
    for (const QByteArray& line :
         runTool("ffprobe", first + QStringList{"-show_entries", "frame=nb_samples", film}).split('\n'))
        samples += line.trimmed().toLongLong();
    return rate > 0 ? double(samples) / rate : 0;
}

// One 320x180 clip at 24 frames per second with sound, its full-size frames, and a twin of it that ffmpeg reads
// itself (those frames and the clip's sound in NUT).
class EncoderTimes : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        dir = new TestDir;
        clip = makeClip(*dir, {"--size", "320x180", "--fps", "24", "--frames", QString::number(kFrames), "--audio"});
        twin = dir->path("twin.nut");
        const RunResult r = runBridge({"-v", "error", "-y", "-i", clip, "-map", "0:v", "-map", "0:a", "-c:v",
                                       "rawvideo", "-c:a", "pcm_s16le", twin});
        ASSERT_EQ(r.exitCode(), 0) << r.err.constData();
        fullSize = new QStringList(frameSums(twin));
        ASSERT_EQ(fullSize->size(), kFrames);
    }
    static void TearDownTestSuite()
    {
        delete fullSize;
        delete dir;
    }

    static TestDir* dir;
    static QString clip, twin;
    static QStringList* fullSize;
};

TestDir* EncoderTimes::dir = nullptr;
QString EncoderTimes::clip, EncoderTimes::twin;
QStringList* EncoderTimes::fullSize = nullptr;

// The seeks as the editor writes them: the film starts at the first frame at or after the time, and its sound
// starts at the time itself, which the sound input's seek hands to ffmpeg in 9 decimals.
TEST_F(EncoderTimes, PlainNumberSeeksGiveTheFramesAndSoundFromTheirTime)
{
    const struct {
        const char* seek;
        double seconds;
        int firstFrame;
    } cases[] = {
        {".5", 0.5, 12},
        {"1e0", 1, 24},
        {"4e-05", 4e-05, 1},
        {"5.55112e-17", 0, 0},
        {" 0.5 ", 0.5, 12},
        {"0.0416667", 0.0416667, 1},
        {"1.0000001", 1.0000001, 24},
    };
    const double clipSound = soundSeconds(twin);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.seek);
        const QString film = dir->path("seek.nut");
        const RunResult r = runBridge({"-hide_banner", "-v", "error", "-y", "-ss", c.seek, "-i", clip, "-map", "0:v",
                                       "-map", "0:a", "-c:v", "rawvideo", "-c:a", "pcm_s16le", film});
        ASSERT_EQ(r.exitCode(), 0) << r.err.constData();
        EXPECT_EQ(frameSums(film), fullSize->mid(c.firstFrame));
        EXPECT_NEAR(soundSeconds(film), clipSound - c.seconds, 0.03);
    }
}

// The clip's stop time after a plain-number seek counts from the seek's exact time: the frames before the stop.
TEST_F(EncoderTimes, StopTimeAfterAPlainNumberSeek)
{
    const QString film = dir->path("stop.nut");
    const RunResult r = runBridge({"-hide_banner", "-v", "error", "-y", "-ss", "0.0416667", "-to", "1", "-i", clip,
                                   "-map", "0:v", "-map", "0:a", "-c:v", "rawvideo", "-c:a", "pcm_s16le", film});
    ASSERT_EQ(r.exitCode(), 0) << r.err.constData();
    EXPECT_EQ(frameSums(film), fullSize->mid(1, 23));
    EXPECT_NEAR(soundSeconds(film), 1 - 0.0416667, 0.03);
}

// A time ffmpeg reads itself and cannot read: the bridge's run fails as ffmpeg's own run on the twin fails, with
// the same words on standard error and the same status, and writes no film. Before the input, ffmpeg refuses it
// before anything is opened, so even its banner is the same.
TEST_F(EncoderTimes, TimesFfmpegRefusesFailAsFfmpegFails)
{
    const QStringList film{dir->path("refused.mkv")};
    const struct {
        QStringList before, after;
    } cases[] = {
        {{"-t", "1e3"}, {}},
        {{"-ss", "1", "-to", "1e0"}, {}},
        {{"-v", "error", "-t", "2S"}, {}},
        {{"-v", "error"}, {"-t", "1e3"}},
        {{"-v", "error"}, {"-t", ".5"}},
        {{"-v", "error"}, {"-t", "1:60:00"}},
        {{"-v", "error"}, {"-to", "4e-05"}},
        {{"-v", "error"}, {"-ss", " 0.5 "}},
        // ffmpeg stops at the first time it cannot read: here the duration, before the seek the bridge takes out.
        {{"-v", "error", "-t", ".5", "-ss", "x"}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE((c.before + c.after).join('|').toStdString());
        const RunResult bridge = runBridge(c.before + QStringList{"-y", "-i", clip} + c.after + film);
        const RunResult ffmpeg = runFfmpeg(c.before + QStringList{"-y", "-i", twin} + c.after + film);
        EXPECT_EQ(ffmpeg.exitCode(), 1);
        EXPECT_EQ(bridge.exitCode(), ffmpeg.exitCode());
        EXPECT_EQ(bridge.err, ffmpeg.err);
        EXPECT_TRUE(bridge.err.contains("Invalid duration specification for ")) << bridge.err.constData();
        EXPECT_FALSE(QFile::exists(film[0]));
    }
}

// ffmpeg never sees the clip's input seek, so one that is no time at all is refused by the bridge in the words
// and with the status ffmpeg gives for it on the twin.
TEST_F(EncoderTimes, InputSeeksThatAreNoTimeFailAsFfmpegFails)
{
    const QStringList film{dir->path("refused.mkv")};
    const QStringList seeks[] = {{"-ss", "x"}, {"-ss", "1:60:00"}, {"-ss", "inf"}, {"-ss", "x", "-t", ".5"}};
    for (const QStringList& seek : seeks) {
        SCOPED_TRACE(seek.join('|').toStdString());
        const QStringList before = QStringList{"-hide_banner", "-v", "error", "-y"} + seek + QStringList{"-i"};
        const RunResult bridge = runBridge(before + QStringList{clip} + film);
        const RunResult ffmpeg = runFfmpeg(before + QStringList{twin} + film);
        EXPECT_EQ(ffmpeg.exitCode(), 1);
        EXPECT_EQ(bridge.exitCode(), ffmpeg.exitCode());
        EXPECT_EQ(bridge.err, ffmpeg.err);
        EXPECT_FALSE(QFile::exists(film[0]));
    }
}

// The size ffmpeg reports for the frame pipe.
QString pipedSize(const QByteArray& err)
{
    static const QRegularExpression kPipe("from 'pipe:0':.*?rgba64le, ([0-9]+x[0-9]+)",
                                          QRegularExpression::DotMatchesEverythingOption);
    return kPipe.match(QString::fromUtf8(err)).captured(1);
}

// The frames piped for the editor's scales: a leading width keeps its long side, a leading -n or -1 gets full-size
// frames; either way the film is the one ffmpeg makes from the twin.
TEST_F(EncoderTimes, ScalesPipeTheEditorsLongSide)
{
    const struct {
        const char* chain;
        const char* piped;
        const char* film;
    } cases[] = {
        {"scale=160:90", "160x90", "160x90"}, {"scale=160:-2", "160x90", "160x90"},
        {"scale=120:-2", "120x67", "120x68"}, {"scale=-2:90", "320x180", "160x90"},
        {"scale=-1:90", "320x180", "160x90"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.chain);
        const QString bridgeFilm = dir->path("scaled.nut"), twinFilm = dir->path("twin-scaled.nut");
        const QStringList after{"-vf", c.chain, "-map", "0:v", "-c:v", "rawvideo"};
        const RunResult bridge =
            runBridge(QStringList{"-hide_banner", "-y", "-i", clip} + after + QStringList{bridgeFilm});
        const RunResult ffmpeg =
            runFfmpeg(QStringList{"-hide_banner", "-y", "-i", twin} + after + QStringList{twinFilm});
        ASSERT_EQ(bridge.exitCode(), 0) << bridge.err.constData();
        ASSERT_EQ(ffmpeg.exitCode(), 0) << ffmpeg.err.constData();
        EXPECT_EQ(pipedSize(bridge.err), c.piped);
        const QByteArray size = runTool(
            "ffprobe", {"-v", "error", "-show_entries", "stream=width,height", "-of", "csv=s=x:p=0", bridgeFilm});
        EXPECT_EQ(size.trimmed(), c.film);
        // Frames piped at full size are the twin's frames: ffmpeg scales them alike.
        if (QString(c.piped) == "320x180") {
            EXPECT_EQ(frameSums(bridgeFilm), frameSums(twinFilm));
        }
    }
}

} // namespace
