// A trimmed clip opened again: its frames, its sound and its motion data are the source's first second.
#include "tests/support/clips.h"
#include "tests/support/encoder_support.h"
#include "tests/support/programs.h"
#include "tests/support/replies.h"
#include "tests/support/trace.h"

#include <QJsonArray>

#include <gtest/gtest.h>

namespace
{

// Trims a clip with sound and motion data to its first second, then compares the result with the
// source from several sides. The trace shows which frames the SDK's trim job was asked for, the
// helper's probe and the clip description give the counts, and the decoded sound and gyroscope
// samples are compared value by value. The source is twice as long as the trim, so a plain copy of
// it would fail.
QJsonObject probe(const QString& clip)
{
    const RunResult r = runHelper({"--probe", clip});
    EXPECT_EQ(r.exitCode(), 0) << r.out.constData();
    // The exit check above does not stop the test, so a run without output must yield an empty
    // object here rather than read the first line of an empty list.
    return r.lines().isEmpty() ? QJsonObject() : parseReply(r.lines().first());
}

TEST(TrimReopen, TheTrimmedClipHoldsTheFirstFramesWithTheirSoundAndMotion)
{
    TestDir dir;
    // 48 frames at 24 fps last 2 seconds, so trimming to 1 second keeps 24 frames and half of the
    // sound.
    const QString clip =
        makeClip(dir, {"--size", "128x72", "--frames", "48", "--fps", "24", "--audio", "--gyro", "200:400:3"});
    const QString trimmed = dir.path("trimmed.braw");
    const QString trace = dir.path("trace.jsonl");
    RunOptions options;
    options.env = {{"BRAW_STANDIN_TRACE", trace}};
    const RunResult r = runHelper({"--trim", clip, trimmed, "1"}, options);
    ASSERT_EQ(r.exitCode(), 0) << r.out.constData();

    const QList<QJsonObject> calls = readTrace(trace);
    EXPECT_TRUE(unreleasedObjects(calls).isEmpty()) << qPrintable(unreleasedObjects(calls).join(' '));
    const QList<QJsonObject> created = callsNamed(calls, "Clip.CreateJobTrim");
    ASSERT_EQ(created.size(), 1);
    const QJsonObject args = created.first().value("args").toObject();
    EXPECT_EQ(args.value("path").toString(), trimmed);
    EXPECT_EQ(args.value("frameIndex").toInteger(), 0);
    EXPECT_EQ(args.value("frameCount").toInteger(), 24);

    const QJsonObject info = probe(trimmed);
    EXPECT_EQ(info.value("frames").toInteger(), 24);
    EXPECT_TRUE(info.value("audio").toBool());
    const QJsonObject description = clipInfo(trimmed);
    const QJsonObject source = clipInfo(clip);
    const double sampleRate = source.value("audio").toObject().value("sampleRate").toDouble();
    // One second of sound holds as many samples as the sample rate says: at 48000 Hz, that would
    // be 48000.
    EXPECT_EQ(description.value("audio").toObject().value("sampleCount").toDouble(), sampleRate);
    EXPECT_EQ(description.value("gyro").toObject().value("count").toInteger(), 200);

    // The sound is the source's first second, sample for sample.
    const QStringList pcm = {"-v", "error", "-i", "", "-map", "0:a", "-f", "s16le", "-"};
    QStringList fromSource = pcm, fromTrimmed = pcm;
    fromSource[3] = clip;
    fromTrimmed[3] = trimmed;
    const QByteArray all = runTool("ffmpeg", fromSource);
    const QByteArray cut = runTool("ffmpeg", fromTrimmed);
    // An empty result would match the start of anything and let the next check pass.
    ASSERT_FALSE(cut.isEmpty());
    EXPECT_TRUE(cut == all.left(cut.size())) << "the trimmed sound differs from the source's start";
    // The content check alone would accept a cut that is too short. Half the bytes means 1 of 2
    // seconds.
    EXPECT_EQ(cut.size(), all.size() / 2);

    // The gyroscope samples are the source's first 200.
    const RunResult gyroSource = runHelper({"--gyro", clip});
    const RunResult gyroTrimmed = runHelper({"--gyro", trimmed});
    const QJsonArray sourceSamples =
        parseReply(gyroSource.lines().value(0)).value("gyro").toObject().value("samples").toArray();
    const QJsonArray trimmedSamples =
        parseReply(gyroTrimmed.lines().value(0)).value("gyro").toObject().value("samples").toArray();
    ASSERT_EQ(trimmedSamples.size(), 200);
    // Stops at the first difference and prints its position. If the source had fewer samples, Qt
    // would give an undefined value there, which counts as a mismatch.
    for (int i = 0; i < trimmedSamples.size(); ++i)
        ASSERT_EQ(trimmedSamples[i], sourceSamples[i]) << i;
}

} // namespace
