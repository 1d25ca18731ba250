// Cancelling an export by ending the program with a signal: ffmpeg, what it started and the watcher all go,
// whether the program could handle the signal or not, and the program ends by that signal, its children reaped.
#include "childprocess.h"
#include "encoder_support.h"
#include "processtable.h"

#include <QDeadlineTimer>
#include <QFileInfo>
#include <QThread>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>

namespace
{

// The process id a script wrote, waiting for it within a bound; -1 when none came.
pid_t awaitPid(const ScriptedEncoder& encoder, const QString& name, int timeoutMs = 30000)
{
    const QDeadlineTimer deadline(timeoutMs);
    pid_t pid = -1;
    while ((pid = encoder.pidIn(name)) < 2 && !deadline.hasExpired())
        QThread::msleep(20);
    return pid;
}

// The program file a live process runs, with links resolved.
QString executableOf(pid_t pid)
{
    return QFileInfo("/proc/" + QString::number(pid) + "/exe").canonicalFilePath();
}

// The helper's child other than ffmpeg once it runs the shell: the lifeline watcher; -1 when none does within
// the bound.
pid_t awaitWatcher(pid_t helper, pid_t ffmpeg)
{
    const QString shell = QFileInfo("/bin/sh").canonicalFilePath();
    const QDeadlineTimer deadline(10000);
    do {
        for (pid_t child : childrenOf(helper))
            if (child != ffmpeg && executableOf(child) == shell)
                return child;
        QThread::msleep(20);
    } while (!deadline.hasExpired());
    return -1;
}

bool adoptedHere(const std::vector<ProcessEntry>& orphans, pid_t pid)
{
    return std::any_of(orphans.begin(), orphans.end(), [pid](const ProcessEntry& e) { return e.pid == pid; });
}

std::string describe(const std::vector<ProcessEntry>& orphans)
{
    std::string text;
    for (const ProcessEntry& e : orphans)
        text += std::to_string(e.pid) + e.state + ' ';
    return text;
}

// A fake encoder that starts a child and then reads nothing: the program waits for its frame to go into the pipe.
const char* const kStopsReading = "echo $$ > \"$DIR/encoder.pid.tmp\"; sleep 1000 & echo $! > \"$DIR/child.pid\"\n"
                                  "mv \"$DIR/encoder.pid.tmp\" \"$DIR/encoder.pid\"\nexec sleep 1000";

// One export run by the test, with ffmpeg (the script), its child and the lifeline watcher found.
struct RunningExport {
    RunningExport(ScriptedEncoder& encoder, const char* script)
    {
        const QString clip = makeClip(encoder.dir, {"--size", "640x360", "--frames", "4"});
        encoder.script(script);
        helper.emplace(encoder.installation.brawhelper,
                       QStringList{"--ffmpeg", "camera", "-y", "-i", clip, encoder.path("out.mov")});
        ffmpeg = awaitPid(encoder, "encoder.pid");
        child = encoder.pidIn("child.pid");
        watcher = awaitWatcher(helper->pid(), ffmpeg);
    }

    std::optional<ChildProcess> helper;
    pid_t ffmpeg = -1;
    pid_t child = -1;
    pid_t watcher = -1;
};

struct Cancellation {
    int signal;
    const char* encoder; // where the program waits when the signal comes
};

TEST(EncoderCancel, EndingTheProgramEndsEverythingOfTheExport)
{
    const char* const kNeverEnds = // the program waits for the end after the last frame
        "cat > /dev/null\necho $$ > \"$DIR/encoder.pid.tmp\"; sleep 1000 & echo $! > \"$DIR/child.pid\"\n"
        "mv \"$DIR/encoder.pid.tmp\" \"$DIR/encoder.pid\"\nwhile :; do sleep 1; done";
    const Cancellation cases[] = {
        {SIGTERM, kStopsReading}, {SIGINT, kStopsReading}, {SIGHUP, kStopsReading}, {SIGKILL, kStopsReading},
        {SIGTERM, kNeverEnds},    {SIGINT, kNeverEnds},    {SIGHUP, kNeverEnds},    {SIGKILL, kNeverEnds},
    };
    for (const Cancellation& c : cases) {
        SCOPED_TRACE(std::string(strsignal(c.signal)) + (c.encoder == kStopsReading ? ", reading" : ", finishing"));
        Subreaper reaper; // what the helper leaves unreaped comes to this test instead of to init
        ScriptedEncoder encoder;
        RunningExport run(encoder, c.encoder);
        ASSERT_GE(run.ffmpeg, 2);
        ASSERT_GE(run.child, 2);
        ASSERT_GE(run.watcher, 2);
        // The helper has started two processes: ffmpeg and the watcher, and no more.
        std::vector<pid_t> helpersChildren = childrenOf(run.helper->pid());
        std::sort(helpersChildren.begin(), helpersChildren.end());
        EXPECT_EQ(helpersChildren,
                  (std::vector<pid_t>{std::min(run.ffmpeg, run.watcher), std::max(run.ffmpeg, run.watcher)}));

        ASSERT_EQ(::kill(run.helper->pid(), c.signal), 0);
        const ChildExit ended = run.helper->finish(30000);
        // Ended by the signal itself, as a caller that tells a crash from an exit must see it.
        EXPECT_EQ(ended.signal, c.signal);
        EXPECT_EQ(ended.exitCode, -1);
        EXPECT_TRUE(run.helper->takeBuffered().isEmpty());
        EXPECT_TRUE(run.helper->errorOutput().isEmpty()) << run.helper->errorOutput().constData();
        // The first row that leaves the group alive ends the test: one bound, not one per row.
        ASSERT_TRUE(groupGoneWithin(run.ffmpeg)) << aliveInGroup(run.ffmpeg).join(' ').toStdString();
        EXPECT_TRUE(deadWithin(run.ffmpeg, 0));
        EXPECT_TRUE(deadWithin(run.child, 0));
        const std::vector<ProcessEntry> orphans = reaper.adopted({run.helper->pid()});
        if (c.signal != SIGKILL) {
            // The helper reaped its own two children before it ended; only ffmpeg's child is an orphan.
            EXPECT_FALSE(adoptedHere(orphans, run.ffmpeg)) << describe(orphans);
            EXPECT_FALSE(adoptedHere(orphans, run.watcher)) << describe(orphans);
        }
        for (const ProcessEntry& orphan : orphans)
            EXPECT_TRUE(deadWithin(orphan.pid)) << orphan.pid;
    }
}

TEST(EncoderCancel, TheWatcherIsAShellBesideFfmpegOutsideItsGroup)
{
    ScriptedEncoder encoder;
    RunningExport run(encoder, kStopsReading);
    ASSERT_GE(run.ffmpeg, 2);
    ASSERT_GE(run.child, 2);
    // A watcher that went on as a fork of the program would hold a copy of its frame buffers all export long.
    ASSERT_GE(run.watcher, 2) << "no child of the helper runs the shell";
    EXPECT_NE(executableOf(run.watcher), QFileInfo(encoder.installation.brawhelper).canonicalFilePath());
    // ffmpeg's group is ffmpeg's own: what it started, and nothing of the helper's.
    QStringList group = aliveInGroup(run.ffmpeg);
    group.sort();
    QStringList expected{QString::number(run.ffmpeg), QString::number(run.child)};
    expected.sort();
    EXPECT_EQ(group, expected);
    EXPECT_TRUE(childrenOf(run.ffmpeg) == std::vector<pid_t>{run.child}) << "ffmpeg has a child it did not start";
    // The watcher leads a session of its own: a signal to the caller's group does not reach it.
    EXPECT_EQ(::getsid(run.watcher), run.watcher);

    // It still does its work: the program gone without a word, the group goes.
    ASSERT_EQ(::kill(run.helper->pid(), SIGKILL), 0);
    EXPECT_EQ(run.helper->finish(30000).signal, SIGKILL);
    EXPECT_TRUE(groupGoneWithin(run.ffmpeg)) << aliveInGroup(run.ffmpeg).join(' ').toStdString();
}

TEST(EncoderCancel, TheRunItselfEndsTheGroupWithTheWatcherGone)
{
    // The watcher killed first: what ends ffmpeg's group now is the program's own group kill alone, at the
    // run's normal end and on a cancel.
    const char* const kWaitsForTheTest = "sleep 1000 & echo $! > \"$DIR/child.pid\"\ncat > /dev/null\n"
                                         "echo $$ > \"$DIR/encoder.pid\"\n"
                                         "while [ ! -e \"$DIR/go\" ]; do sleep 0.02; done\nexit 0";
    const Cancellation cases[] = {{0, kWaitsForTheTest}, {SIGTERM, kStopsReading}};
    for (const Cancellation& c : cases) {
        SCOPED_TRACE(c.signal == 0 ? "normal end" : strsignal(c.signal));
        Subreaper reaper;
        ScriptedEncoder encoder;
        RunningExport run(encoder, c.encoder);
        ASSERT_GE(run.ffmpeg, 2);
        ASSERT_GE(run.child, 2);
        ASSERT_GE(run.watcher, 2);
        ASSERT_EQ(::kill(run.watcher, SIGKILL), 0);
        ASSERT_TRUE(deadWithin(run.watcher));

        if (c.signal == 0)
            QFile(encoder.path("go")).open(QIODevice::WriteOnly);
        else
            ASSERT_EQ(::kill(run.helper->pid(), c.signal), 0);
        const ChildExit ended = run.helper->finish(30000);
        EXPECT_EQ(ended.signal, c.signal);
        if (c.signal == 0) {
            EXPECT_EQ(ended.exitCode, 0) << run.helper->errorOutput().constData();
        }
        ASSERT_TRUE(groupGoneWithin(run.ffmpeg, 5000)) << aliveInGroup(run.ffmpeg).join(' ').toStdString();
        EXPECT_TRUE(deadWithin(run.child, 0)) << "ffmpeg's child outlived the run";
        // The watcher that died early was reaped by the helper all the same.
        const std::vector<ProcessEntry> orphans = reaper.adopted({run.helper->pid()});
        EXPECT_FALSE(adoptedHere(orphans, run.watcher)) << describe(orphans);
        EXPECT_FALSE(adoptedHere(orphans, run.ffmpeg)) << describe(orphans);
    }
}

TEST(EncoderCancel, ASignalIgnoredFromTheStartStaysIgnored)
{
    ScriptedEncoder encoder;
    const QString clip = makeClip(encoder.dir, {"--size", "64x36", "--frames", "2"});
    // Started under nohup, say: the encoder's hangup signal to the program changes nothing.
    encoder.script("cat > /dev/null\nkill -HUP $PPID\nsleep 1\nexit 4");
    const RunResult r = runProgram("/bin/sh", {"-c", "trap '' HUP; exec \"$0\" \"$@\"", encoder.installation.brawhelper,
                                               "--ffmpeg", "camera", "-y", "-i", clip, encoder.path("out.mov")});
    EXPECT_EQ(r.exitCode(), 4);
    EXPECT_TRUE(r.out.isEmpty());
}

} // namespace
