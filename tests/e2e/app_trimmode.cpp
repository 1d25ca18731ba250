// The trim mode as the front end runs it: the seconds argument as a number, the destination replied as typed.
#include "clips.h"
#include "programs.h"
#include "replies.h"
#include "trace.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

TEST(AppTrimMode, RepliesTheDestinationAsTyped)
{
    TestDir dir;
    const QString clip = makeClip(dir, {"--size", "256x128", "--fps", "24", "--frames", "48"});
    ASSERT_TRUE(QDir(dir.root()).mkdir("sub"));
    RunOptions options;
    options.workDir = dir.root();
    options.env = {{"BRAW_STANDIN_TRACE", dir.path("trace.jsonl")}};
    const QString typed = "./sub/../trimmed.braw";
    const RunResult r = runHelper({"--trim", clip, typed, " 1.0"}, options);
    EXPECT_EQ(r.exitCode(), 0) << r.out.constData();
    EXPECT_EQ(r.out, "{\"trimmed\":\"./sub/../trimmed.braw\"}\n");
    // Opened under the camera's own look, which changes no clip attribute (any other base mode sets the gamma).
    const QList<QJsonObject> trace = readTrace(dir.path("trace.jsonl"));
    EXPECT_FALSE(callsNamed(trace, "Clip.CloneClipProcessingAttributes").isEmpty());
    EXPECT_TRUE(callsNamed(trace, "ClipProcessingAttributes.SetClipAttribute").isEmpty());
    ASSERT_TRUE(QFile::exists(dir.path("trimmed.braw")));
    const RunResult probe = runHelper({"--probe", dir.path("trimmed.braw")});
    ASSERT_EQ(probe.exitCode(), 0) << probe.out.constData();
    EXPECT_EQ(parseReply(probe.lines().first()).value("frames").toDouble(), 24);
}

TEST(AppTrimMode, SecondsThatAreNoNumberReachTheTrimAsZero)
{
    TestDir dir;
    const QString clip = makeClip(dir, {"--size", "256x128", "--frames", "12"});
    for (const char* seconds : {"abc", "", "1s", "0x2"}) {
        const RunResult r = runHelper({"--trim", clip, dir.path("t.braw"), seconds});
        EXPECT_EQ(r.exitCode(), 1) << seconds;
        EXPECT_EQ(r.out, errorLine("Trim requires a new destination and 0 < seconds <= 4")) << seconds;
        EXPECT_FALSE(QFile::exists(dir.path("t.braw")));
    }
}
