// brawclip under a process limit and an address-space cap, set in the child before it runs: a clip is written
// or a message says why, with status 1; never an abort.
#include "tests/standin/support/brawclip_run.h"

#include <QDir>
#include <QFile>
#include <QProcess>

#include <grp.h>
#include <sys/resource.h>
#include <unistd.h>

namespace
{

using brawcliptest::Outcome;

constexpr int kBoundMs = 120000;

// A user of its own for this test process, so that no other process counts against its process limit.
uid_t ownUser()
{
    return uid_t(61000 + getpid() % 4000);
}

struct Limit {
    int resource;
    rlim_t value;
    bool asOwnUser; // as root, a process limit binds only once the child is another user
};

// brawclip with args, the limit set in the child just before it runs brawclip.
Outcome brawclipUnder(const Limit& limit, const QStringList& args)
{
    QProcess process;
    process.setChildProcessModifier([limit] {
        const rlimit value{limit.value, limit.value};
        if (setrlimit(limit.resource, &value) != 0)
            _exit(125);
        if (limit.asOwnUser && (setgroups(0, nullptr) != 0 || setgid(ownUser()) != 0 || setuid(ownUser()) != 0))
            _exit(125);
    });
    // The leak check stops the world with a thread of its own, which a process limit may refuse.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("ASAN_OPTIONS", "detect_leaks=0");
    process.setProcessEnvironment(env);
    process.start(BRAW_BUILD_DIR "/bin/brawclip", args);
    return brawcliptest::finish(process, kBoundMs);
}

class BrawclipLimits : public brawcliptest::BrawclipTest
{
protected:
    // Another user must write the folder.
    void SetUp() override { QFile::setPermissions(dir.path(), QFileDevice::Permissions(0x7777)); }

    // Either the clip is written and reads back through every check, or the run says why with status 1 and
    // leaves nothing behind.
    void expectClipOrMessage(const Outcome& made, const QString& clip)
    {
        ASSERT_NE(made.status, -1) << "ended by a signal or hung: " << made.err.toStdString();
        ASSERT_NE(made.status, 125) << "the limit could not be set";
        if (made.status == 0) {
            const Outcome verified = brawcliptest::brawclip({"info", "--verify", clip});
            EXPECT_EQ(verified.status, 0) << verified.err.toStdString();
            return;
        }
        EXPECT_EQ(made.status, 1) << made.err.toStdString();
        EXPECT_TRUE(made.err.startsWith("brawclip: ")) << made.err.toStdString();
        EXPECT_TRUE(entries().isEmpty()) << entries().join(' ').toStdString();
    }
};

// No thread can start beside the main one, or only one or two: the work is done on the threads there are.
TEST_F(BrawclipLimits, UnderAProcessLimitTheClipIsWrittenOnTheThreadsThereAre)
{
    const bool root = geteuid() == 0;
    for (const rlim_t processes : {1, 2, 3}) {
        if (!root && processes > 1)
            break; // the user's other processes count too: only a limit of 1 binds the same way everywhere
        SCOPED_TRACE(processes);
        const QString clip = path(QStringLiteral("p%1.braw").arg(processes));
        const Outcome made = brawclipUnder({RLIMIT_NPROC, processes, root},
                                           {"make", clip, "--size", "1920x1080", "--frames", "3", "--audio"});
        EXPECT_EQ(made.status, 0) << made.err.toStdString();
        expectClipOrMessage(made, clip);
        QFile::remove(clip);
    }
}

// A source read through ffmpeg needs a process of its own, which the limit refuses: a message, status 1.
TEST_F(BrawclipLimits, UnderAProcessLimitASourceThatNeedsFfmpegIsRefusedWithAMessage)
{
    const QString clip = path("video.braw");
    const Outcome made = brawclipUnder({RLIMIT_NPROC, 1, geteuid() == 0},
                                       {"make", clip, "--from", "lavfi:testsrc2=size=320x240:rate=25:duration=1"});
    EXPECT_EQ(made.status, 1) << made.err.toStdString();
    expectClipOrMessage(made, clip);
}

// From too little for a frame to room for everything; below the smallest the program cannot even be loaded.
TEST_F(BrawclipLimits, UnderAnAddressSpaceCapTheClipIsWrittenOrMemoryIsNamed)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the sanitizers reserve more address space than the limit allows";
#else
    for (const rlim_t megabytes : {90, 120, 160, 250, 400}) {
        SCOPED_TRACE(megabytes);
        const QString clip = path(QStringLiteral("m%1.braw").arg(megabytes));
        const Outcome made = brawclipUnder({RLIMIT_AS, megabytes << 20, false},
                                           {"make", clip, "--size", "1920x1080", "--frames", "3", "--audio"});
        expectClipOrMessage(made, clip);
        if (made.status == 1) {
            EXPECT_EQ(made.err, "brawclip: out of memory\n");
        }
        QFile::remove(clip);
    }
    // With room for everything the clip is written.
    EXPECT_EQ(brawclipUnder({RLIMIT_AS, rlim_t(4000) << 20, false},
                            {"make", path("roomy.braw"), "--size", "1920x1080", "--frames", "3"})
                  .status,
              0);
#endif
}

// Reading under a cap: a frame that finds no memory to be read into is not a damaged frame. The 6K mosaic
// alone (42 MB) does not fit beside the program in the smallest cap.
TEST_F(BrawclipLimits, VerifyUnderAnAddressSpaceCapNamesMemoryNotDamage)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the sanitizers reserve more address space than the limit allows";
#else
    const QString clip = path("v.braw");
    ASSERT_EQ(brawcliptest::brawclip({"make", clip, "--size", "6144x3456", "--frames", "1"}).status, 0);
    for (const rlim_t megabytes : {90, 120, 160, 250, 4000}) {
        SCOPED_TRACE(megabytes);
        const Outcome verified = brawclipUnder({RLIMIT_AS, megabytes << 20, false}, {"info", "--verify", clip});
        ASSERT_NE(verified.status, -1) << verified.err.toStdString();
        if (megabytes == 90 || verified.status != 0) {
            EXPECT_EQ(verified.status, 1);
            EXPECT_EQ(verified.err, "brawclip: out of memory\n");
        }
        if (megabytes == 4000) {
            EXPECT_EQ(verified.status, 0) << verified.err.toStdString();
        }
    }
#endif
}

} // namespace
