// Cancelling an export by ending the program with a signal: ffmpeg, what it started and the watcher all go,
// whether the program could handle the signal or not.
#include "childprocess.h"
#include "encoder_support.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThread>

#include <gtest/gtest.h>

#include <csignal>

namespace
{

// The processes of a group that are still alive (zombies waiting for a parent to reap them do not count).
QStringList aliveInGroup(pid_t group)
{
    QStringList alive;
    for (const QString& entry : QDir("/proc").entryList(QDir::Dirs)) {
        QFile stat("/proc/" + entry + "/stat");
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        const QByteArray line = stat.readAll();
        // "pid (name) state ppid pgrp ...": the fields after the last parenthesis.
        const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
        if (fields.size() > 2 && fields[0] != "Z" && fields[2].toLongLong() == group)
            alive << entry;
    }
    return alive;
}

bool groupGone(pid_t group, int timeoutMs = 10000)
{
    const QDeadlineTimer deadline(timeoutMs);
    while (!aliveInGroup(group).isEmpty()) {
        if (deadline.hasExpired())
            return false;
        QThread::msleep(20);
    }
    return true;
}

// The process id a script wrote, waiting for it within a bound; -1 when none came.
pid_t awaitPid(const ScriptedEncoder& encoder, const QString& name, int timeoutMs = 30000)
{
    const QDeadlineTimer deadline(timeoutMs);
    pid_t pid = -1;
    while ((pid = encoder.pidIn(name)) < 2 && !deadline.hasExpired())
        QThread::msleep(20);
    return pid;
}

// A fake encoder that starts a child and then reads nothing: the program waits for its frame to go into the pipe.
const char* const kStopsReading = "echo $$ > \"$DIR/encoder.pid.tmp\"; sleep 1000 & echo $! > \"$DIR/child.pid\"\n"
                                  "mv \"$DIR/encoder.pid.tmp\" \"$DIR/encoder.pid\"\nexec sleep 1000";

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
        ScriptedEncoder encoder;
        const QString clip = makeClip(encoder.dir, {"--size", "640x360", "--frames", "4"});
        encoder.script(c.encoder);
        ChildProcess helper(encoder.installation.brawhelper,
                            {"--ffmpeg", "camera", "-y", "-i", clip, encoder.path("out.mov")});
        const pid_t ffmpeg = awaitPid(encoder, "encoder.pid");
        const pid_t child = encoder.pidIn("child.pid");
        ASSERT_GE(ffmpeg, 2);
        ASSERT_GE(child, 2);

        ASSERT_EQ(::kill(helper.pid(), c.signal), 0);
        const ChildExit ended = helper.finish(30000);
        if (c.signal == SIGKILL) {
            EXPECT_EQ(ended.signal, SIGKILL);
        } else {
            EXPECT_EQ(ended.exitCode, 128 + c.signal);
            EXPECT_EQ(ended.signal, 0);
        }
        EXPECT_TRUE(helper.takeBuffered().isEmpty());
        EXPECT_TRUE(helper.errorOutput().isEmpty()) << helper.errorOutput().constData();
        EXPECT_TRUE(processGone(ffmpeg));
        EXPECT_TRUE(processGone(child));
        EXPECT_TRUE(groupGone(ffmpeg)) << aliveInGroup(ffmpeg).join(' ').toStdString();
    }
}

// The program file a live process runs, with links resolved.
QString executableOf(const QString& pid)
{
    return QFileInfo("/proc/" + pid + "/exe").canonicalFilePath();
}

// The group's members other than the two given, once one of them runs the shell; the members found last when
// none does within the bound.
QStringList othersOnceOneRunsTheShell(pid_t group, pid_t first, pid_t second)
{
    const QString shell = QFileInfo("/bin/sh").canonicalFilePath();
    const QDeadlineTimer deadline(10000);
    QStringList others;
    do {
        others = aliveInGroup(group);
        others.removeAll(QString::number(first));
        others.removeAll(QString::number(second));
        for (const QString& pid : others)
            if (executableOf(pid) == shell)
                return others;
        QThread::msleep(20);
    } while (!deadline.hasExpired());
    return others;
}

TEST(EncoderCancel, TheWatcherRunsTheShellRatherThanACopyOfTheProgram)
{
    ScriptedEncoder encoder;
    const QString clip = makeClip(encoder.dir, {"--size", "640x360", "--frames", "4"});
    encoder.script(kStopsReading);
    ChildProcess helper(encoder.installation.brawhelper,
                        {"--ffmpeg", "camera", "-y", "-i", clip, encoder.path("out.mov")});
    const pid_t ffmpeg = awaitPid(encoder, "encoder.pid");
    const pid_t child = encoder.pidIn("child.pid");
    ASSERT_GE(ffmpeg, 2);
    ASSERT_GE(child, 2);

    // A watcher that went on as a fork of the program would hold a copy of its frame buffers all export long.
    const QStringList watchers = othersOnceOneRunsTheShell(ffmpeg, ffmpeg, child);
    ASSERT_EQ(watchers.size(), 1) << watchers.join(' ').toStdString();
    EXPECT_EQ(executableOf(watchers[0]), QFileInfo("/bin/sh").canonicalFilePath());
    EXPECT_NE(executableOf(watchers[0]), QFileInfo(encoder.installation.brawhelper).canonicalFilePath());

    // It still does its work: the program gone without a word, the group goes.
    ASSERT_EQ(::kill(helper.pid(), SIGKILL), 0);
    EXPECT_EQ(helper.finish(30000).signal, SIGKILL);
    EXPECT_TRUE(groupGone(ffmpeg)) << aliveInGroup(ffmpeg).join(' ').toStdString();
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
