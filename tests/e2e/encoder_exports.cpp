// Real exports through Debian's ffmpeg: what ffprobe sees in the film, the clip's sound as a second input,
// and a rawvideo export compared byte for byte with the frames the interactive mode streams.
#include "tests/support/encoder_support.h"
#include "tests/support/interactive.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>

#include <gtest/gtest.h>

namespace
{

// Each test makes a clip in its own TestDir, has exportWith run the helper on it, then judges the
// exit code, the captured output and the film on disk. probeFilm reduces a container film to a
// Probed, while fileBytes reads a raw film whole so that it can be cut into frames. The tests
// share no state, but the table-driven ones write every case to the same film path, so each case
// must check its exit code before it looks at the film.
struct Probed {
    int videoStreams = 0;
    int audioStreams = 0;
    int width = 0;
    int height = 0;
    // Stays -1 when no video stream is listed; a count that is missing or not a number becomes 0,
    // as toLongLong() returns 0 on failure.
    int64_t frames = -1;
};

// ffprobe's count of the decoded video frames and the stream list of a film.
Probed probeFilm(const QString& path)
{
    const QByteArray json = runTool("ffprobe", {"-v", "error", "-count_frames", "-show_entries",
                                                "stream=codec_type,width,height,nb_read_frames", "-of", "json", path});
    Probed probed;
    // Output that is not valid JSON gives an empty array here, so a failed probe shows as zero
    // streams.
    for (const QJsonValue& value : QJsonDocument::fromJson(json).object().value("streams").toArray()) {
        const QJsonObject stream = value.toObject();
        if (stream.value("codec_type").toString() == "audio") {
            ++probed.audioStreams;
        } else if (stream.value("codec_type").toString() == "video") {
            ++probed.videoStreams;
            probed.width = stream.value("width").toInt();
            probed.height = stream.value("height").toInt();
            // ffprobe writes this count as a JSON string, unlike width and height, so toInt() on
            // the value itself would give 0.
            probed.frames = stream.value("nb_read_frames").toString().toLongLong();
        }
    }
    return probed;
}

RunResult exportWith(const QStringList& ffmpegArgs)
{
    RunOptions options;
    options.timeoutMs = 180000;
    // -y is needed because the tables export to one path again and again.
    return runHelper(QStringList{"--ffmpeg", "camera", "-hide_banner", "-loglevel", "error", "-y"} + ffmpegArgs,
                     options);
}

QByteArray fileBytes(const QString& path)
{
    QFile file(path);
    // A file that cannot be opened reads as empty, which the size check in the raw test rejects,
    // since no case there expects 0 frames.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

TEST(EncoderExports, FilmsHaveTheFramesAndSizeAsked)
{
    TestDir dir;
    const QString clip = makeClip(dir, {"--size", "640x360", "--frames", "12", "--fps", "24"});
    // At 24 fps, 0.25 s is 6 frames: the seek drops frames 0 to 5 of 12 and leaves 6, and the
    // duration keeps just those first 6.
    const struct {
        const char* name;
        QStringList options;
        int width, height;
        int64_t frames;
    } cases[] = {
        {"whole clip", {}, 640, 360, 12},
        {"scaled down", {"-vf", "scale=320:180"}, 320, 180, 12},
        {"input seek", {"-ss", "0.25"}, 640, 360, 6},
        {"frame limit", {"-frames:v", "5"}, 640, 360, 5},
        {"duration", {"-t", "0.25"}, 640, 360, 6},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString film = dir.path("film.mkv");
        QStringList args = c.options;
        // An input seek stands before the input, everything else after it.
        if (c.options.value(0) == "-ss")
            args << "-i" << clip;
        else
            args.prepend(clip), args.prepend("-i");
        const RunResult r = exportWith(args + QStringList{"-c:v", "ffv1", film});
        // Must stop the test: after a failed export, the previous case's film could still be there
        // and be probed instead.
        ASSERT_EQ(r.exitCode(), 0) << r.err.constData();
        EXPECT_TRUE(r.out.isEmpty());
        const Probed probed = probeFilm(film);
        EXPECT_EQ(probed.videoStreams, 1);
        EXPECT_EQ(probed.audioStreams, 0);
        EXPECT_EQ(probed.width, c.width);
        EXPECT_EQ(probed.height, c.height);
        EXPECT_EQ(probed.frames, c.frames);
    }
}

TEST(EncoderExports, TheClipsSoundComesAlongWhenTheCommandMapsIt)
{
    TestDir dir;
    const QString clip = makeClip(dir, {"--size", "320x180", "--frames", "24", "--fps", "24", "--audio"});
    const QString film = dir.path("film.mov");
    const RunResult r = exportWith({"-ss", "0.5", "-i", clip, "-map", "0:v", "-map", "0:a", "-c:v", "prores_ks",
                                    "-profile:v", "3", "-c:a", "pcm_s16le", film});
    ASSERT_EQ(r.exitCode(), 0) << r.err.constData();
    const Probed probed = probeFilm(film);
    EXPECT_EQ(probed.videoStreams, 1);
    EXPECT_EQ(probed.audioStreams, 1);
    // The seek skips 0.5 * 24 = 12 of the 24 frames.
    EXPECT_EQ(probed.frames, 12);
    // The sound starts at the seek too: half a second of the clip's second remains.
    const double duration = runTool("ffprobe", {"-v", "error", "-select_streams", "a:0", "-show_entries",
                                                "stream=duration", "-of", "default=noprint_wrappers=1:nokey=1", film})
                                .trimmed()
                                .toDouble();
    // Sound left uncut would last about 1 s, and an unreadable duration gives 0; both fall outside
    // the tolerance.
    EXPECT_NEAR(duration, 0.5, 0.05);
}

TEST(EncoderExports, RawVideoEqualsTheInteractiveFrames)
{
    TestDir dir;
    const QString clip = makeClip(dir, {"--size", "640x360", "--frames", "12", "--fps", "24"});
    // maxSide 320 decodes at half size, so ffmpeg's scale to 320x180 has nothing to change.
    const int maxSide = 320;
    Interactive interactive(clip, {"camera"});
    QList<QByteArray> frames;
    for (int i = 0; i < 12; ++i) {
        const StreamedFrame frame = interactive.frame(i, maxSide);
        ASSERT_EQ(frame.reply.value("width").toInt(), 320);
        ASSERT_EQ(frame.reply.value("height").toInt(), 180);
        frames << frame.pixels;
    }
    EXPECT_EQ(interactive.closeAndFinish().exitCode, 0);

    // "before" goes ahead of -i and "after" behind it. For "output seek and duration", 0.25 * 24 =
    // 6 is the first frame and 0.125 * 24 = 3 the count, so frames 6, 7 and 8 are compared.
    const struct {
        const char* name;
        QStringList before, after;
        int first, count;
    } cases[] = {
        {"every frame", {}, {}, 0, 12},
        {"input seek and frame limit", {"-ss", "0.25"}, {"-frames:v", "4"}, 6, 4},
        {"duration", {}, {"-t", "0.25"}, 0, 6},
        {"output seek", {}, {"-ss", "0.25"}, 6, 6},
        {"output seek and duration", {}, {"-ss", "0.25", "-t", "0.125"}, 6, 3},
        {"output seek and frame limit", {}, {"-ss", "0.25", "-frames:v", "2"}, 6, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString raw = dir.path("film.raw");
        const RunResult r =
            exportWith(c.before + QStringList{"-i", clip} + c.after +
                       QStringList{"-vf", "scale=320:180", "-f", "rawvideo", "-pix_fmt", "rgba64le", raw});
        ASSERT_EQ(r.exitCode(), 0) << r.err.constData();
        const QByteArray bytes = fileBytes(raw);
        const qint64 frameBytes = rawFrameBytes(320, 180);
        // Raw video has no header, so the size alone proves the frame count, and the slices below
        // stay within the data.
        ASSERT_EQ(bytes.size(), c.count * frameBytes);
        // Compared with == inside EXPECT_TRUE so that a mismatch prints the frame number, not the
        // pixel data.
        for (int k = 0; k < c.count; ++k)
            EXPECT_TRUE(bytes.mid(k * frameBytes, frameBytes) == frames[c.first + k]) << "frame " << c.first + k;
    }
}

TEST(EncoderExports, FfmpegsOwnFailureIsPassedOn)
{
    TestDir dir;
    const QString clip = makeClip(dir, {"--size", "320x180", "--frames", "4"});
    const RunResult r = exportWith({"-i", clip, "-c:v", "no_such_codec", dir.path("film.mkv")});
    // The exact code is ffmpeg's own choice, so any failure will do; the codec name in the error
    // text shows that ffmpeg's message got through.
    EXPECT_NE(r.exitCode(), 0);
    EXPECT_TRUE(r.err.contains("no_such_codec")) << r.err.constData();
    EXPECT_TRUE(r.out.isEmpty());
}

} // namespace
