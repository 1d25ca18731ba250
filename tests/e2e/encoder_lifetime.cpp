// The encoder process's lifetime with stand-in "ffmpeg" scripts: start, exit codes, stalls, time-outs, the
// process group killed at the end of every run, and what goes to standard output and standard error.
#include "tests/support/encoder_support.h"
#include "tests/support/processtable.h"
#include "tests/support/trace.h"

#include <QDir>
#include <QElapsedTimer>

#include <gtest/gtest.h>

namespace
{

// Frames larger than the pipe, so that a reader that does not read really blocks the writer.
constexpr int kWidth = 640;
constexpr int kHeight = 360;
const qint64 kFrameBytes = rawFrameBytes(kWidth, kHeight);

class EncoderLifetime : public ::testing::Test
{
protected:
    EncoderLifetime() : clip(makeClip(encoder.dir, {"--size", "640x360", "--frames", "6", "--fps", "24"})) {}

    QStringList exportTo(const QStringList& extra = {}) const
    {
        return QStringList{"-y", "-i", clip} + extra + QStringList{encoder.path("out.mov")};
    }

    ScriptedEncoder encoder;
    QString clip;
};

TEST_F(EncoderLifetime, AnEncoderThatCannotStart)
{
    const struct {
        const char* name;
        bool present;
        bool executable;
    } cases[] = {{"missing", false, false}, {"not executable", true, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(encoder.installation.binDir + "/ffmpeg");
        if (c.present)
            encoder.script("exit 0", c.executable);
        const RunResult r = encoder.run(exportTo());
        EXPECT_EQ(r.exitCode(), 1);
        EXPECT_EQ(r.err.toStdString(), "Cannot start BRAW encoder\n");
        EXPECT_TRUE(r.out.isEmpty()) << r.out.constData();
    }
}

TEST_F(EncoderLifetime, ArgumentsFramesOutputAndExitCodeGoStraightThrough)
{
    const struct {
        const char* name;
        QStringList options;
        qint64 frames;
    } cases[] = {
        {"every frame", {}, 6},
        {"frame limit", {"-frames:v", "3"}, 3},
        {"no frame at all", {"-frames:v", "0"}, 0},
    };
    encoder.script("printf '%s\\n' \"$@\" > \"$DIR/args.txt\"\n"
                   "cat > \"$DIR/received.raw\"\n"
                   "echo 'encoder output'\n"
                   "echo 'encoder message' >&2\n"
                   "exit 3");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const RunResult r = encoder.run(exportTo(c.options));
        EXPECT_EQ(r.exitCode(), 3);
        EXPECT_EQ(r.out.toStdString(), "encoder output\n");
        EXPECT_EQ(r.err.toStdString(), "encoder message\n");
        EXPECT_EQ(encoder.readFile("received.raw").size(), c.frames * kFrameBytes);
        const QStringList expected =
            QStringList{"-y",         "-f", "rawvideo", "-pixel_format", "rgba64le", "-video_size", "640x360",
                        "-framerate", "24", "-i",       "pipe:0"} +
            c.options + QStringList{encoder.path("out.mov")};
        EXPECT_EQ(QString::fromUtf8(encoder.readFile("args.txt")), expected.join('\n') + '\n');
    }
}

TEST_F(EncoderLifetime, TheFramesArriveInOrderAndWhole)
{
    // The same frames the interactive mode would stream; here only their order and count: every frame differs.
    encoder.script("cat > \"$DIR/received.raw\"");
    const RunResult r = encoder.run(exportTo());
    ASSERT_EQ(r.exitCode(), 0) << r.err.constData();
    const QByteArray received = encoder.readFile("received.raw");
    ASSERT_EQ(received.size(), 6 * kFrameBytes);
    for (int k = 1; k < 6; ++k)
        EXPECT_NE(received.mid((k - 1) * kFrameBytes, kFrameBytes), received.mid(k * kFrameBytes, kFrameBytes)) << k;
}

TEST_F(EncoderLifetime, AnEncoderThatWaitsForAllItsChildrenEndsNormally)
{
    // Some encoders reap every child they have before they exit (wait() until there is none): a child they did
    // not start would keep them waiting until the program's own time-out. The bound here (alarm) is well below
    // that time-out, so such a child fails the test in seconds.
    encoder.script("cat > \"$DIR/received.raw\"\n"
                   "exec perl -e 'alarm 5; my $n = 0; $n++ while wait() != -1; "
                   "open(my $f, \">\", $ARGV[0]) or die; print $f $n; exit 0' \"$DIR/reaped\"");
    const RunResult r = encoder.run(exportTo());
    EXPECT_EQ(r.exit.signal, 0);
    EXPECT_EQ(r.exitCode(), 0) << r.err.constData();
    EXPECT_TRUE(r.err.isEmpty()) << r.err.constData();
    EXPECT_EQ(encoder.readFile("received.raw").size(), 6 * kFrameBytes);
    EXPECT_EQ(encoder.readFile("reaped"), "0") << "the encoder had children it did not start";
}

TEST_F(EncoderLifetime, EveryProcessTheHelperStartsIsReapedByIt)
{
    // With this test as the reaper of orphans, a child the helper left unreaped shows up here after the run
    // instead of going to init: ffmpeg (the script, whose id it writes) or the lifeline watcher (the shell, "sh";
    // what the script itself forks is named after the script or after cat, and is ffmpeg's to reap, not ours).
    const struct {
        const char* name;
        const char* body; // nullptr: no encoder at all
        ChildEnv env;
        int exitCode;
    } cases[] = {
        {"a normal end", "cat > /dev/null", {}, 0},
        {"an encoder that fails", "cat > /dev/null\nexit 6", {}, 6},
        {"a decode failure mid-stream",
         "exec cat > /dev/null",
         {{"BRAW_STANDIN_FAULTS", R"({"Clip.CreateJobReadFrame":{"result":"0x80000008","after":2}})"}},
         1},
        {"no encoder to start", nullptr, {}, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Subreaper reaper;
        QFile::remove(encoder.installation.binDir + "/ffmpeg");
        QFile::remove(encoder.path("encoder.pid"));
        if (c.body)
            encoder.script(QStringLiteral("echo $$ > \"$DIR/encoder.pid\"\n") + c.body);
        const RunResult r = encoder.run(exportTo(), c.env);
        EXPECT_EQ(r.exitCode(), c.exitCode) << r.err.constData();
        const pid_t ffmpeg = encoder.pidIn("encoder.pid");
        std::string left, all;
        for (const ProcessEntry& orphan : reaper.adopted({})) {
            QFile file("/proc/" + QString::number(orphan.pid) + "/comm");
            file.open(QIODevice::ReadOnly);
            const std::string name = file.readAll().trimmed().toStdString();
            all += std::to_string(orphan.pid) + ' ' + name + ' ';
            if (orphan.pid == ffmpeg || name == "sh")
                left += std::to_string(orphan.pid) + ' ' + name + ' ';
        }
        EXPECT_EQ(left, "") << "children of the helper it did not reap; all orphans: " << all;
    }
}

TEST_F(EncoderLifetime, AnEncoderKilledByASignalGivesOne)
{
    encoder.script("cat > /dev/null\nkill -KILL $$");
    const RunResult r = encoder.run(exportTo());
    EXPECT_EQ(r.exitCode(), 1);
    EXPECT_TRUE(r.err.isEmpty()) << r.err.constData();
    EXPECT_TRUE(r.out.isEmpty());
}

TEST_F(EncoderLifetime, AnEncoderThatStopsTakingInputEndsTheStreamNormally)
{
    // ffmpeg ends its input by itself when it reaches its own limits: it exits, or closes its end of the
    // pipe first. Neither is a stall or a broken pipe, and the exit code is ffmpeg's.
    const struct {
        const char* name;
        const char* body;
        int exitCode;
    } cases[] = {
        {"exits after one frame", "head -c 1843200 > /dev/null\nexit 0", 0},
        {"exits at once", "exit 5", 5},
        {"closes its input, then exits", "head -c 100 > /dev/null\nexec 0<&-\nsleep 1\nexit 4", 4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        encoder.script(c.body);
        const RunResult r = encoder.run(exportTo());
        EXPECT_EQ(r.exitCode(), c.exitCode);
        EXPECT_TRUE(r.err.isEmpty()) << r.err.constData();
    }
}

TEST_F(EncoderLifetime, AChildLeftInTheEncoderGroupIsKilledAtTheEnd)
{
    const struct {
        const char* name;
        ChildEnv env;
        int exitCode;
        const char* err;
    } cases[] = {
        {"after a normal run", {}, 0, ""},
        {"after a decode failure mid-stream",
         {{"BRAW_STANDIN_FAULTS", R"({"Clip.CreateJobReadFrame":{"result":"0x80000008","after":2}})"}},
         1,
         "Read frame (0x80000008)\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(encoder.path("child.pid"));
        encoder.script("sleep 1000 &\necho $! > \"$DIR/child.pid\"\necho $$ > \"$DIR/encoder.pid\"\n"
                       "cat > \"$DIR/received.raw\"");
        const QString trace = encoder.path("trace.jsonl");
        QFile::remove(trace);
        ChildEnv env = c.env;
        env.insert("BRAW_STANDIN_TRACE", trace);
        const RunResult r = encoder.run(exportTo(), env);
        EXPECT_EQ(r.exitCode(), c.exitCode);
        EXPECT_EQ(r.err.toStdString(), c.err);
        EXPECT_TRUE(r.out.isEmpty());
        // The session went too, with every SDK object it held.
        EXPECT_TRUE(unreleasedObjects(readTrace(trace)).isEmpty());
        EXPECT_TRUE(processGone(encoder.pidIn("child.pid"))) << "the encoder's child survived the run";
        EXPECT_TRUE(processGone(encoder.pidIn("encoder.pid")));
    }
    // Frames 0 and 1 went out before frame 2 failed to decode.
    EXPECT_LE(encoder.readFile("received.raw").size(), 2 * kFrameBytes);
}

TEST_F(EncoderLifetime, AReaderThatStopsReadingStalls)
{
    // Takes the program's own 20 s wait for written bytes.
    encoder.script("echo $$ > \"$DIR/encoder.pid\"\nsleep 1000 &\necho $! > \"$DIR/child.pid\"\nexec sleep 1000");
    QElapsedTimer timer;
    timer.start();
    const RunResult r = encoder.run(exportTo(), {}, 90000);
    EXPECT_EQ(r.exitCode(), 1);
    EXPECT_EQ(r.err.toStdString(), "BRAW encoder stalled\n");
    EXPECT_TRUE(r.out.isEmpty());
    EXPECT_GE(timer.elapsed(), 19000);
    EXPECT_TRUE(processGone(encoder.pidIn("encoder.pid")));
    EXPECT_TRUE(processGone(encoder.pidIn("child.pid")));
}

TEST_F(EncoderLifetime, AnEncoderThatNeverExitsTimesOut)
{
    // Takes the program's own 30 s wait for the end after the input was closed.
    encoder.script("trap '' TERM HUP INT\ncat > /dev/null\necho $$ > \"$DIR/encoder.pid\"\n"
                   "while :; do sleep 1; done");
    QElapsedTimer timer;
    timer.start();
    const RunResult r = encoder.run(exportTo(), {}, 120000);
    EXPECT_EQ(r.exitCode(), 1);
    EXPECT_EQ(r.err.toStdString(), "BRAW encoder timeout\n");
    EXPECT_TRUE(r.out.isEmpty());
    EXPECT_GE(timer.elapsed(), 29000);
    EXPECT_TRUE(processGone(encoder.pidIn("encoder.pid")));
}

TEST_F(EncoderLifetime, FailuresOfTheAnalysisStartNothing)
{
    encoder.script("echo started > \"$DIR/started\"");
    const struct {
        QStringList args;
        ChildEnv env;
        const char* err;
    } cases[] = {
        {{}, {}, "Missing BRAW input\n"},
        {{"-y", "out.mov", "-i"}, {}, "Missing BRAW input\n"},
        {{"-i", "/nonexistent/clip.braw", "out.mov"}, {}, nullptr},
        {{"-i", clip, "out.mov"},
         {{"BRAW_STANDIN_FAULTS", R"({"Clip.CreateJobReadFrame":"0x80000008"})"}},
         "Read frame (0x80000008)\n"},
        {{"-i", clip, "out.mov", "-t"}, {}, "Missing value after -t\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.join(' ').toStdString());
        const RunResult r = encoder.run(c.args, c.env);
        EXPECT_EQ(r.exitCode(), 1);
        EXPECT_TRUE(r.out.isEmpty());
        if (c.err)
            EXPECT_EQ(r.err.toStdString(), c.err);
        else
            EXPECT_TRUE(r.err.endsWith('\n') && r.err.count('\n') == 1) << r.err.constData();
        EXPECT_FALSE(QFile::exists(encoder.path("started")));
    }
}

} // namespace
