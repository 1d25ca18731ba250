// The trim mode: the argument checks, the frame count from the stored rate, the SDK's trim job and its
// failures, the destination as typed and as links lead to it, kills at any moment, and the written clip opened
// again.
#include "tests/support/clips.h"
#include "tests/support/kernelsettings.h"
#include "tests/support/programs.h"
#include "tests/support/replies.h"
#include "tests/support/trace.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QThread>

#include <gtest/gtest.h>

#include <csignal>
#include <random>

#include <sys/stat.h>
#include <unistd.h>

namespace
{

// Runs the helper's trim mode in a child process and judges it by its reply, its exit status and
// what is left on disk. Most tests build a source clip in a temporary folder, trim it through one
// wrapper, and then compare the reply with an exact success or error line. Written clips are read
// back for their frame count, and failed trims must leave no new file. The later tests turn to the
// file system: links, pipes, another user's link, and signals sent while the copy is under way.
const char kRefused[] = "Trim requires a new destination and 0 < seconds <= 4";

// Seconds are passed as text so that malformed numbers reach the program's own parser just as
// typed.
RunResult trim(const QString& source, const QString& destination, const QString& seconds, const ChildEnv& env = {})
{
    RunOptions options;
    options.env = env;
    return runHelper({"--trim", source, destination, seconds}, options);
}

// Built by Qt's JSON writer, so characters in a path that need escaping come out right. For
// /t/a.braw the line is {"trimmed":"/t/a.braw"} and a newline.
QByteArray trimmedLine(const QString& destination)
{
    return QJsonDocument(QJsonObject{{"trimmed", destination}}).toJson(QJsonDocument::Compact) + "\n";
}

// Standard error must stay empty: the reason belongs in the reply, which is compared whole. The
// last argument only names the case when a check fails.
void expectRefused(const RunResult& r, const char* message, const QString& what)
{
    EXPECT_EQ(r.exitCode(), 1) << qPrintable(what);
    EXPECT_EQ(r.out.toStdString(), errorLine(message).toStdString()) << qPrintable(what);
    EXPECT_TRUE(r.err.isEmpty()) << qPrintable(what);
}

TEST(TrimMode, SecondsMustLieAboveZeroAndAtMostFour)
{
    TestDir dir;
    // 120 frames at 24 fps last 5 seconds, longer than the limit, so the 96 frames expected below
    // (4 x 24) come from the seconds asked for and not from the end of the clip.
    const QString clip = makeClip(dir, {"--size", "64x36", "--frames", "120", "--fps", "24"});
    const QString accepted = dir.path("four.braw");
    const RunResult r = trim(clip, accepted, "4");
    EXPECT_EQ(r.exitCode(), 0) << r.out.constData();
    EXPECT_EQ(r.out.toStdString(), trimmedLine(accepted).toStdString());
    EXPECT_EQ(clipInfo(accepted).value("frameCount").toInteger(), 96);

    // These sit just outside each end or are no usable number. NaN needs its own case because it
    // fails every comparison, so a test for "too small or too large" would let it through. 1e400
    // is beyond the range of a double.
    const char* refused[] = {"4.0000001", "0", "-1", "nan", "NaN", "inf", "-inf", "1e400", "ten", ""};
    for (const char* seconds : refused) {
        // The text becomes part of the file name, so each case has its own destination and cannot
        // be refused because of a file from an earlier one.
        const QString destination = dir.path(QStringLiteral("refused-%1.braw").arg(QString::fromLatin1(seconds)));
        expectRefused(trim(clip, destination, seconds), kRefused, seconds);
        EXPECT_FALSE(QFile::exists(destination)) << seconds;
    }
}

TEST(TrimMode, TheDestinationMustNotExist)
{
    TestDir dir;
    const QString clip = makeClip(dir, {"--size", "64x36", "--frames", "24"});
    QFile file(dir.path("taken.braw"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("keep me");
    file.close();
    ASSERT_TRUE(QDir().mkdir(dir.path("folder.braw")));
    // An existing file, a folder and the source itself are all refused with the same message. The
    // last case guards against a trim that overwrites the clip it is reading.
    for (const QString& destination : {dir.path("taken.braw"), dir.path("folder.braw"), clip})
        expectRefused(trim(clip, destination, "1"), kRefused, destination);
    QFile kept(dir.path("taken.braw"));
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), "keep me");
}

TEST(TrimMode, FramesFollowTheStoredRate)
{
    TestDir dir;
    // The count is seconds times rate, rounded down and limited to the clip's length. 0.04 s at 24
    // fps is 0.96 and gives 0, while at 25 fps it is exactly 1. 4 s at 23.976 fps is 95.904 and
    // gives 95. 4 s of a 50-frame clip would be 96 and gives 50.
    const struct {
        const char* fps;
        const char* frames;
        const char* seconds;
        int64_t expected; // 0: "Empty trim"
    } cases[] = {
        {"24", "120", "1", 24},     {"24", "120", "0.04", 0}, {"24", "50", "4", 50},
        {"23.976", "120", "4", 95}, {"25", "120", "0.04", 1}, {"24", "1", "4", 1},
    };
    int n = 0;
    for (const auto& c : cases) {
        const QString what = QStringLiteral("%1 fps, %2 frames, %3 s").arg(c.fps, c.frames, c.seconds);
        const QString clip = makeClip(dir, {"--size", "64x36", "--frames", c.frames, "--fps", c.fps},
                                      QStringLiteral("source%1.braw").arg(n));
        // The number goes up only here, after the source has used it, so both files of a case
        // share it.
        const QString destination = dir.path(QStringLiteral("trimmed%1.braw").arg(n++));
        const RunResult r = trim(clip, destination, c.seconds);
        // A time within the limits can still be shorter than one frame. That has its own message,
        // since the argument itself was acceptable, and no file is made.
        if (c.expected == 0) {
            expectRefused(r, "Empty trim", what);
            EXPECT_FALSE(QFile::exists(destination));
            continue;
        }
        EXPECT_EQ(r.out.toStdString(), trimmedLine(destination).toStdString()) << qPrintable(what);
        EXPECT_EQ(clipInfo(destination).value("frameCount").toInteger(), c.expected) << qPrintable(what);
    }
}

TEST(TrimMode, FailuresOfTheTrimJob)
{
    TestDir dir;
    const QString clip = makeClip(dir, {"--size", "64x36", "--frames", "24"});
    // Rows run from creating the job to its result. The flush fault applies once, so the flush
    // during teardown can still succeed. -2147483645 is 0x80000003 read as a signed 32-bit number,
    // hence the same message as the row before it. 0x1000000000 has 32 zero bits at its low end,
    // so merely cutting it down to 32 bits would look like success.
    const struct {
        const char* faults;
        QString destination;
        const char* message;
    } cases[] = {
        {R"({"Clip.CreateJobTrim":"0x80000004"})", dir.path("a.braw"), "Create BRAW trim (0x80000004)"},
        {R"({"Job.Submit":"0x80000008"})", dir.path("b.braw"), "Submit BRAW trim (0x80000008)"},
        {R"({"Codec.FlushJobs":{"result":"0x80000005","times":1}})", dir.path("c.braw"),
         "Flush BRAW trim (0x80000005)"},
        {R"({"shapes":{"trimResult":"0x80000003"}})", dir.path("d.braw"), "BRAW trim (0x80000003)"},
        {R"({"shapes":{"trimResult":-2147483645}})", dir.path("f.braw"), "BRAW trim (0x80000003)"},
        // A code no 32-bit result can hold still fails the job rather than passing for success.
        {R"({"shapes":{"trimResult":1e300}})", dir.path("g.braw"), "BRAW trim (0x80000008)"},
        {R"({"shapes":{"trimResult":"0x1000000000"}})", dir.path("h.braw"), "BRAW trim (0x80000008)"},
        {"", dir.path("missing/folder/e.braw"), "BRAW trim (0x80000008)"},
        // A job that reports success without writing its clip has failed all the same.
        {R"({"shapes":{"trimResult":0}})", dir.path("i.braw"), "BRAW trim (0x80000008)"},
        {R"({"shapes":{"trimResult":1}})", dir.path("j.braw"), "BRAW trim (0x80000008)"},
    };
    for (const auto& c : cases) {
        const QString trace = dir.path("trace.jsonl");
        // Each case starts without a trace, so the release check below reads only its own run.
        QFile::remove(trace);
        const RunResult r =
            trim(clip, c.destination, "1", {{"BRAW_STANDIN_FAULTS", c.faults}, {"BRAW_STANDIN_TRACE", trace}});
        expectRefused(r, c.message, c.faults);
        // Nothing is left at the destination, so the same trim can be tried again: not even the whole clip that
        // the job wrote before the flush failed.
        EXPECT_FALSE(QFile::exists(c.destination)) << c.faults;
        EXPECT_TRUE(unreleasedObjects(readTrace(trace)).isEmpty()) << c.faults;
    }
}

TEST(AppTrimMode, RepliesTheDestinationAsTyped)
{
    TestDir dir;
    const QString clip = makeClip(dir, {"--size", "256x128", "--fps", "24", "--frames", "48"});
    // The folder has to exist although the path leaves it again at once: the system resolves
    // "sub/.." step by step and fails if sub is missing.
    ASSERT_TRUE(QDir(dir.root()).mkdir("sub"));
    RunOptions options;
    // The typed destination is relative, so it depends on the child's working folder.
    options.workDir = dir.root();
    options.env = {{"BRAW_STANDIN_TRACE", dir.path("trace.jsonl")}};
    const QString typed = "./sub/../trimmed.braw";
    // The leading blank before 1.0 is accepted.
    const RunResult r = runHelper({"--trim", clip, typed, " 1.0"}, options);
    EXPECT_EQ(r.exitCode(), 0) << r.out.constData();
    // The reply repeats the path unchanged, neither made absolute nor tidied, so a caller can
    // match it with what it sent.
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
    // "1s" and "0x2" begin like numbers but are not read as 1 or 2: the whole text must be a
    // decimal number. What cannot be read becomes zero and fails the lower limit.
    for (const char* seconds : {"abc", "", "1s", "0x2"}) {
        const RunResult r = runHelper({"--trim", clip, dir.path("t.braw"), seconds});
        EXPECT_EQ(r.exitCode(), 1) << seconds;
        EXPECT_EQ(r.out, errorLine("Trim requires a new destination and 0 < seconds <= 4")) << seconds;
        EXPECT_FALSE(QFile::exists(dir.path("t.braw")));
    }
}

TEST(TrimMode, ADestinationThatIsALinkIsWrittenThroughAndNothingButANewFileIsMade)
{
    TestDir dir;
    const QString clip = makeClip(dir, {"--size", "64x36", "--frames", "24"});
    ASSERT_TRUE(QDir(dir.root()).mkdir("made"));
    QFile taken(dir.path("taken.braw"));
    ASSERT_TRUE(taken.open(QIODevice::WriteOnly));
    taken.write("keep me");
    taken.close();
    // Opening a pipe for writing blocks until someone reads it, so the helper has to refuse it
    // without opening it or this test would hang.
    ASSERT_EQ(::mkfifo(QFile::encodeName(dir.path("fifo.braw")).constData(), 0600), 0);
    // Relative targets are resolved from the folder that holds the link. What counts is where the
    // link leads: a free name is written, an existing file or device is refused up front, and a
    // loop or a missing folder fails later as a trim error.
    const struct {
        const char* name;
        const char* linkTo;  // nullptr: no link made
        const char* message; // nullptr: trimmed
    } cases[] = {
        {"dangling.braw", "made/through.braw", nullptr},
        {"linked.braw", "taken.braw", kRefused},
        {"fifo.braw", nullptr, kRefused},
        {"full.braw", "/dev/full", kRefused},
        {"loop.braw", "loop.braw", "BRAW trim (0x80000008)"},
        {"nowhere.braw", "no/such/folder.braw", "BRAW trim (0x80000008)"},
    };
    // All links are made before the first trim, so each run meets the same folder and the listing
    // at the end can name its full contents.
    for (const auto& c : cases) {
        if (c.linkTo) {
            ASSERT_TRUE(QFile::link(c.linkTo, dir.path(c.name)));
        }
    }
    for (const auto& c : cases) {
        const RunResult r = trim(clip, dir.path(c.name), "1");
        if (c.message) {
            expectRefused(r, c.message, c.name);
        } else {
            EXPECT_EQ(r.out.toStdString(), trimmedLine(dir.path(c.name)).toStdString()) << c.name;
        }
        if (c.linkTo) {
            // The link must survive with its old target. Replacing it by the new clip would also
            // give a correct reply, so only this check tells the two apart.
            EXPECT_EQ(QFileInfo(dir.path(c.name)).symLinkTarget(), QDir(dir.root()).absoluteFilePath(c.linkTo))
                << c.name;
        }
    }
    EXPECT_EQ(clipInfo(dir.path("made/through.braw")).value("frameCount").toInteger(), 24);
    QFile kept(dir.path("taken.braw"));
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), "keep me");
    EXPECT_TRUE(QFileInfo(dir.path("fifo.braw")).isReadable());
    // The System flag is needed for pipes and broken links to be listed, and Hidden for any
    // temporary file with a leading dot.
    EXPECT_EQ(QDir(dir.root()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
              (QStringList{"clip.braw", "dangling.braw", "fifo.braw", "full.braw", "linked.braw", "loop.braw", "made",
                           "nowhere.braw", "taken.braw"}));
    // The folder the link leads to is checked as well, because a temporary file could have been
    // left there instead.
    EXPECT_EQ(QDir(dir.path("made")).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList{"through.braw"});
}

TEST(TrimMode, ALinkTheKernelWillNotFollowForTheCallerIsNotWrittenThrough)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to plant a link as another user";
    // The refusal comes from the kernel's link protection. With that setting off the link would be
    // followed and the test would fail for no fault of the helper.
    if (!kernelProtectsLinks())
        GTEST_SKIP() << kLinksUnprotected;
    TestDir dir;
    const QString clip = makeClip(dir, {"--size", "64x36", "--frames", "24"});
    // A folder like /tmp, in which another user planted a link to where root would make a file.
    ASSERT_TRUE(QDir(dir.root()).mkdir("public"));
    // The protection applies only in sticky folders that others can write to. The mode is set
    // separately because the one given at creation is reduced by the umask.
    ASSERT_EQ(::chmod(QFile::encodeName(dir.path("public")).constData(), 01777), 0);
    ASSERT_TRUE(QFile::link(dir.path("made.braw"), dir.path("public/planted.braw")));
    // lchown changes the link itself rather than what it points to. The new owner must be neither
    // the caller nor the folder's owner, since the kernel follows links that belong to either.
    ASSERT_EQ(::lchown(QFile::encodeName(dir.path("public/planted.braw")).constData(), 65534, 65534), 0);
    expectRefused(trim(clip, dir.path("public/planted.braw"), "1"), "BRAW trim (0x80000008)", "planted");
    EXPECT_FALSE(QFileInfo::exists(dir.path("made.braw")));
}

TEST(TrimMode, AKillAtAnyMomentLeavesNoTemporaryFile)
{
    TestDir dir;
    // About 230 MB of frames: the copy takes long enough for the kills to find it under way.
    const QString clip = makeClip(dir, {"--size", "1920x1080", "--frames", "96", "--fps", "24", "--audio"});
    const QString destination = dir.path("trimmed.braw");
    const QStringList args{"--trim", clip, destination, "4"};
    QElapsedTimer whole;
    whole.start();
    // An undisturbed run gives the time span for the random kills. The clip it leaves is cleared
    // at the start of the first round.
    ASSERT_EQ(runHelper(args).exitCode(), 0);
    const qint64 span = whole.elapsed();
    // A fixed seed repeats the same random sequence, though the delays still scale with the
    // measured span.
    std::mt19937 random(11);
    // 24 rounds over four signals give six kills with each. SIGKILL cannot be caught, so clean-up
    // in a signal handler would not be enough to pass.
    const int kills[] = {SIGTERM, SIGINT, SIGHUP, SIGKILL};
    for (int round = 0; round < 24; ++round) {
        // Everything but the source goes, since a clip finished in an earlier round would make the
        // next trim refuse its destination.
        for (const QString& entry :
             QDir(dir.root()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)) {
            if (entry != "clip.braw")
                QFile::remove(dir.path(entry));
        }
        // The range includes both ends: 0 may hit the program while it starts, and the full span
        // may come when it has already finished.
        const int delay = std::uniform_int_distribution<int>(0, int(span))(random);
        {
            ChildProcess child(brawhelperPath(), args);
            QThread::usleep(ulong(delay) * 1000);
            ::kill(child.pid(), kills[round % 4]);
            EXPECT_FALSE(child.finish(60000).timedOut);
        }
        // The clip is there whole, or nothing is: no partial clip, no hidden or temporary file.
        const QStringList left =
            QDir(dir.root()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
        const QString what =
            QStringLiteral("signal %1 at %2 ms: %3").arg(kills[round % 4]).arg(delay).arg(left.join(' '));
        // Either result is right, depending on when the signal lands. The exact lists leave no
        // room for a third entry.
        EXPECT_TRUE(left == QStringList{"clip.braw"} || left == (QStringList{"clip.braw", "trimmed.braw"}))
            << qPrintable(what);
        // A name at the destination must mean a complete clip, so its frames are counted: 4 s at
        // 24 fps is 96.
        if (left.contains("trimmed.braw")) {
            EXPECT_EQ(clipInfo(destination).value("frameCount").toInteger(), 96) << qPrintable(what);
        }
    }
}

} // namespace
