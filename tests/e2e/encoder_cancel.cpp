// Cancelling an export by ending the program with a signal: ffmpeg, what it started and the watcher all go,
// whether the program could handle the signal or not, and the program ends by that signal, its children reaped;
// Ctrl-C (a first SIGINT) lets ffmpeg finish the film first.
#include "tests/support/childprocess.h"
#include "tests/support/encoder_support.h"
#include "tests/support/processtable.h"
#include "tests/support/programs.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>
#include <QThread>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <random>
#include <thread>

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
    // SIGINT lets the encoder finish first: see AFirstInterruptEndsTheStreamAndLetsTheEncoderFinish.
    const Cancellation cases[] = {
        {SIGTERM, kStopsReading}, {SIGHUP, kStopsReading}, {SIGKILL, kStopsReading},
        {SIGTERM, kNeverEnds},    {SIGHUP, kNeverEnds},    {SIGKILL, kNeverEnds},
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

TEST(EncoderCancel, TheParentDeathSignalAloneEndsFfmpegWithTheWatcherGone)
{
    // The watcher killed first, then the helper by SIGKILL: nothing of the program's can act any more, and only
    // the kernel's parent-death signal, which ffmpeg's child asked for before exec, ends ffmpeg. What ffmpeg
    // started is the watcher's to end, so it is left here (the reaper ends it).
    Subreaper reaper;
    ScriptedEncoder encoder;
    RunningExport run(encoder, kStopsReading);
    ASSERT_GE(run.ffmpeg, 2);
    ASSERT_GE(run.watcher, 2);
    ASSERT_EQ(::kill(run.watcher, SIGKILL), 0);
    ASSERT_TRUE(deadWithin(run.watcher));
    ASSERT_EQ(::kill(run.helper->pid(), SIGKILL), 0);
    EXPECT_EQ(run.helper->finish(30000).signal, SIGKILL);
    EXPECT_TRUE(deadWithin(run.ffmpeg, 5000)) << "ffmpeg outlived the helper: no parent-death signal";
}

// Waits within the bound for a file a script makes.
bool appearsWithin(const ScriptedEncoder& encoder, const QString& name, int timeoutMs = 10000)
{
    const QDeadlineTimer deadline(timeoutMs);
    while (!QFile::exists(encoder.path(name))) {
        if (deadline.hasExpired())
            return false;
        QThread::msleep(20);
    }
    return true;
}

TEST(EncoderCancel, AFirstInterruptEndsTheStreamAndLetsTheEncoderFinish)
{
    // The encoder takes one frame, then waits for the test before it reads on: the helper is in the middle of
    // the stream when Ctrl-C comes. After the frame on its way, the helper sends no more and ends the pipe; the
    // encoder sees the end of its input and finishes. One that finishes in time ends the run by SIGINT; one that
    // does not is still waited for, and a second SIGINT, or SIGTERM, ends everything at once.
    const qint64 frameBytes = rawFrameBytes(640, 360);
    constexpr int kClipFrames = 8;
    const QString readsOnWhenTold = QStringLiteral("echo $$ > \"$DIR/encoder.pid\"\n"
                                                   "head -c %1 > \"$DIR/received.raw\"\ntouch \"$DIR/one\"\n"
                                                   "while [ ! -e \"$DIR/go\" ]; do sleep 0.02; done\n"
                                                   "cat >> \"$DIR/received.raw\"\ntouch \"$DIR/ended\"\n")
                                        .arg(frameBytes);
    const struct {
        const char* name;
        bool toGroup;    // the whole foreground group, as a terminal sends Ctrl-C
        const char* end; // what the encoder does after the end of its input
        int second;      // the signal sent once the encoder has seen the end of its input; 0 for none
    } cases[] = {
        {"SIGINT to the helper", false, "exit 3", 0},
        {"SIGINT to its group", true, "exit 0", 0},
        {"a second SIGINT while the encoder finishes", false, "exec sleep 1000", SIGINT},
        {"SIGTERM while the encoder finishes", true, "exec sleep 1000", SIGTERM},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Subreaper reaper;
        ScriptedEncoder encoder;
        const QString clip = makeClip(encoder.dir, {"--size", "640x360", "--frames", QString::number(kClipFrames)});
        encoder.script(readsOnWhenTold + c.end);
        ChildProcess helper(encoder.installation.brawhelper,
                            {"--ffmpeg", "camera", "-y", "-i", clip, encoder.path("out.mov")});
        ASSERT_TRUE(appearsWithin(encoder, "one", 30000));
        ASSERT_EQ(::kill(c.toGroup ? -helper.pid() : helper.pid(), SIGINT), 0);
        QFile(encoder.path("go")).open(QIODevice::WriteOnly);
        // The encoder saw the end of its input while the helper lived on to wait for it.
        ASSERT_TRUE(appearsWithin(encoder, "ended")) << "the stream did not end, or the encoder was killed";
        if (c.second != 0) {
            EXPECT_FALSE(deadWithin(helper.pid(), 0)) << "the helper did not wait for the encoder to finish";
            ASSERT_EQ(::kill(helper.pid(), c.second), 0);
        }
        // Well below the 30 s the helper waits for an encoder to finish: the second signal ends it at once.
        const ChildExit ended = helper.finish(15000);
        ASSERT_FALSE(ended.timedOut);
        EXPECT_EQ(ended.signal, c.second != 0 ? c.second : SIGINT) << "exit code " << ended.exitCode;
        EXPECT_TRUE(helper.takeBuffered().isEmpty());
        EXPECT_TRUE(helper.errorOutput().isEmpty()) << helper.errorOutput().constData();
        // Whole frames, and not the whole clip: the frame on its way went in whole, then the stream ended.
        const qint64 received = encoder.readFile("received.raw").size();
        EXPECT_EQ(received % frameBytes, 0) << received;
        EXPECT_GE(received, frameBytes);
        EXPECT_LT(received, kClipFrames * frameBytes);
        const pid_t ffmpeg = encoder.pidIn("encoder.pid");
        EXPECT_TRUE(groupGoneWithin(ffmpeg)) << aliveInGroup(ffmpeg).join(' ').toStdString();
        EXPECT_EQ(describe(reaper.adopted({helper.pid()})), "") << "children of the helper it did not reap";
    }
}

TEST(EncoderCancel, CtrlCInTheMiddleOfAProResExportLeavesAFilmThatPlays)
{
    // Debian's ffmpeg, slowed to half the clip's rate (the realtime filter), so that the export is still under
    // way, for seconds whatever the machine, once the first frames are in the file.
    constexpr int kClipFrames = 48;
    TestDir dir;
    const QString clip = makeClip(dir, {"--size", "320x180", "--frames", QString::number(kClipFrames), "--fps", "24"});
    for (bool toGroup : {false, true}) {
        SCOPED_TRACE(toGroup ? "to the helper's group, as a terminal sends it" : "to the helper");
        Subreaper reaper;
        const QString film = dir.path(toGroup ? "group.mov" : "helper.mov");
        ChildProcess helper(brawhelperPath(), {"--ffmpeg", "camera", "-hide_banner", "-loglevel", "error", "-y", "-i",
                                               clip, "-vf", "realtime=speed=0.5", "-c:v", "prores_ks", film});
        const QDeadlineTimer deadline(60000);
        while (QFileInfo(film).size() < 65536 && !deadline.hasExpired())
            QThread::msleep(20);
        ASSERT_GE(QFileInfo(film).size(), 65536) << "ffmpeg wrote no frame";
        ASSERT_EQ(::kill(toGroup ? -helper.pid() : helper.pid(), SIGINT), 0);
        const ChildExit ended = helper.finish(60000);
        EXPECT_EQ(ended.signal, SIGINT) << "exit code " << ended.exitCode;
        EXPECT_TRUE(helper.errorOutput().isEmpty()) << helper.errorOutput().constData();
        // ffprobe reads the film to its end: ffmpeg wrote its index ("moov") after the last frame it had.
        const QByteArray frames =
            runTool("ffprobe", {"-v", "error", "-count_frames", "-select_streams", "v:0", "-show_entries",
                                "stream=codec_name,nb_read_frames", "-of", "csv=p=0", film})
                .trimmed();
        ASSERT_TRUE(frames.startsWith("prores,")) << "ffprobe cannot read the film: " << frames.constData();
        const int count = frames.mid(7).toInt();
        EXPECT_GE(count, 1);
        EXPECT_LT(count, kClipFrames) << "the export had ended before Ctrl-C";
        EXPECT_EQ(describe(reaper.adopted({helper.pid()})), "") << "children of the helper it did not reap";
    }
}

// The name a process runs under, for a message.
std::string nameOf(pid_t pid)
{
    QFile file("/proc/" + QString::number(pid) + "/comm");
    return file.open(QIODevice::ReadOnly) ? file.readAll().trimmed().toStdString() : std::string("?");
}

TEST(EncoderCancel, ASignalAtAnyMomentOfAnExportLeavesNoChildUnreaped)
{
    // Signals at seeded random moments from the program's first millisecond on: before its handlers, while it
    // starts the watcher and the encoder, before the encoder leads its own group, while frames stream. The
    // encoder reads slowly (at most 64 KiB per 10 ms) and starts nothing itself, so each export outlasts the
    // latest signal, and anything this test adopts is a child the helper left unreaped. Half the signals go to
    // the helper alone, half to its whole group, as a terminal sends Ctrl-C.
#if defined(__SANITIZE_ADDRESS__)
    // Each round is about four times as slow under the sanitizers, which look here for what a signal's clean-up
    // does to memory; the uninstrumented build's 150 rounds are the ones that hunt the windows.
    constexpr int kRounds = 50;
#else
    // An ending that leaves a child in 1 round of 40 slips through 150 rounds with a chance of about 2%.
    constexpr int kRounds = 150;
#endif
    constexpr int kLatestSignalUs = 300000;
    const int kSignals[] = {SIGTERM, SIGINT, SIGHUP};
    ScriptedEncoder encoder;
    const QString clip = makeClip(encoder.dir, {"--size", "640x360", "--frames", "8"});
    encoder.script("exec perl -e 'while (sysread(STDIN, my $b, 65536)) { select(undef, undef, undef, 0.01) }'");
    std::mt19937 random(20261219);
    std::uniform_int_distribution<int> delayUs(0, kLatestSignalUs);
    for (int round = 0; round < kRounds; ++round) {
        const int signal = kSignals[round % 3];
        const bool toGroup = round % 2 == 1;
        const int delay = delayUs(random);
        SCOPED_TRACE("round " + std::to_string(round) + ": " + strsignal(signal) + (toGroup ? " to the group" : "") +
                     " after " + std::to_string(delay) + " us");
        Subreaper reaper;
        ChildProcess helper(encoder.installation.brawhelper,
                            {"--ffmpeg", "camera", "-y", "-i", clip, encoder.path("out.mov")});
        std::this_thread::sleep_for(std::chrono::microseconds(delay));
        ASSERT_EQ(::kill(toGroup ? -helper.pid() : helper.pid(), signal), 0);
        const ChildExit ended = helper.finish(60000);
        ASSERT_FALSE(ended.timedOut);
        EXPECT_EQ(ended.signal, signal) << "exit code " << ended.exitCode;
        EXPECT_TRUE(helper.takeBuffered().isEmpty());
        EXPECT_TRUE(helper.errorOutput().isEmpty()) << helper.errorOutput().constData();
        std::string left;
        for (const ProcessEntry& orphan : reaper.adopted({helper.pid()}))
            left += std::to_string(orphan.pid) + ' ' + orphan.state + ' ' + nameOf(orphan.pid) + "; ";
        EXPECT_EQ(left, "") << "children of the helper it did not reap";
    }
}

TEST(EncoderCancel, FfmpegStartsWithTheSignalsTheHelperWasGiven)
{
    // The helper holds every signal back while it starts ffmpeg; ffmpeg must not keep them held back or
    // ignored: it gets the mask and the ignored set of signals 1 to 31 that the helper was started with, as a
    // program the test starts gets them (32 and up are the C library's and real-time ones). A perl program, not
    // a shell script, since the shell clears its mask as it starts.
    const QString showSignals = "open(my $in, q{<}, q{/proc/self/status}) or die; open(my $out, q{>}, $ARGV[0]) or die;"
                                "while (<$in>) { printf $out qq{%s %x\\n}, $1, hex($2) & 0x7fffffff "
                                "if /^(Sig(?:Blk|Ign)):\\s*([0-9a-f]+)/ } close $out; 1 while <STDIN>;";
    TestDir reference;
    const RunResult shown = runProgram("/usr/bin/perl", {"-e", showSignals, reference.path("signals")});
    ASSERT_EQ(shown.exitCode(), 0) << shown.err.constData();
    ScriptedEncoder encoder;
    const QString clip = makeClip(encoder.dir, {"--size", "64x36", "--frames", "2"});
    encoder.script("exec /usr/bin/perl -e '" + showSignals + "' \"$DIR/signals\"");
    const RunResult r = encoder.run({"-y", "-i", clip, encoder.path("out.mov")});
    ASSERT_EQ(r.exitCode(), 0) << r.err.constData();
    QFile given(reference.path("signals"));
    ASSERT_TRUE(given.open(QIODevice::ReadOnly));
    const QByteArray expected = given.readAll();
    ASSERT_TRUE(expected.startsWith("SigBlk ")) << expected.constData();
    EXPECT_EQ(encoder.readFile("signals").toStdString(), expected.toStdString());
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
