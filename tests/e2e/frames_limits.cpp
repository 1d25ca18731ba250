// Frames under a process limit and an address-space cap, and a device copy that reports success without copying:
// every command is answered, and no byte the program did not write reaches the editor.
#include "tests/support/frames_support.h"
#include "tests/support/programs.h"
#include "tests/support/replies.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QStandardPaths>

#include <unistd.h>

namespace
{

constexpr int kBoundMs = 60000;

// The commands each limited run answers: a scaled frame (Qt's smooth scale), a full frame, a small preview.
const QByteArray kCommands = "{\"frame\":0,\"maxSide\":1000}\n{\"frame\":1}\n{\"frame\":2,\"maxSide\":300}\n";

// Why setpriv and prlimit cannot be used here, or an empty string. A process limit binds only a process that is
// not root, so the run needs to be root to change its user.
QString limitToolsMissing()
{
    if (geteuid() != 0)
        return QStringLiteral("changing the user needs root");
    for (const char* tool : {"setpriv", "prlimit"})
        if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty())
            return QStringLiteral("%1 is not installed").arg(QString::fromLatin1(tool));
    return {};
}

// A user of its own for this test process, so that no other process is counted against its limit.
QString ownUser()
{
    return QString::number(61000 + getpid() % 4000);
}

// The whole run of brawhelper on clip with kCommands under the limit (a prlimit option), as user 'user' when set.
RunResult runLimited(const QString& clip, const QString& limit, const QString& user = {})
{
    QStringList command;
    if (!user.isEmpty())
        command << "setpriv"
                << "--reuid=" + user << "--regid=" + user << "--clear-groups";
    command << "prlimit" << limit << brawhelperPath() << clip;
    RunOptions options;
    options.input = kCommands;
    options.timeoutMs = kBoundMs;
    // The leak check stops the world with a thread of its own, which a process limit may refuse.
    options.env.insert("ASAN_OPTIONS", "detect_leaks=0");
    const QString program = QStandardPaths::findExecutable(command.takeFirst());
    return runProgram(program, command, options);
}

// Every reply of a run: the description first, then one reply per command, each frame with exactly its pixels.
// Or, when even the description could not be had, one error reply and status 1. Returns the replies.
QList<QJsonObject> expectEveryCommandAnswered(const RunResult& run)
{
    EXPECT_FALSE(run.exit.timedOut) << "the helper hung";
    EXPECT_TRUE(run.exit.exited());
    QList<QJsonObject> replies;
    QByteArray rest = run.out;
    while (!rest.isEmpty()) {
        const qsizetype end = rest.indexOf('\n');
        if (end < 0) {
            ADD_FAILURE() << "a reply without its line end";
            break;
        }
        const QJsonObject reply = parseReply(rest.left(end));
        rest.remove(0, end + 1);
        const qsizetype bytes = qsizetype(reply.value("bytes").toDouble());
        if (reply.contains("bytes")) {
            EXPECT_GT(bytes, 0);
            EXPECT_GE(rest.size(), bytes);
            rest.remove(0, bytes);
        }
        replies.append(reply);
    }
    if (replies.size() == 1 && replies.first().contains("error")) {
        EXPECT_EQ(run.exitCode(), 1);
        return replies;
    }
    EXPECT_EQ(run.exitCode(), 0) << run.err.constData();
    EXPECT_EQ(replies.size(), 4) << run.out.left(300).constData();
    return replies;
}

class FramesLimits : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A user without rights must read the clip and its folder.
        clip = clipWith(dir, {"--size", "1920x1080", "--frames", "3"});
        QFile::setPermissions(dir.root(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner |
                                              QFileDevice::ReadOther | QFileDevice::ExeOther);
        QFile::setPermissions(clip, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadOther);
    }

    TestDir dir;
    QString clip;
};

TEST_F(FramesLimits, UnderAProcessLimitEveryCommandIsAnswered)
{
    const QString missing = limitToolsMissing();
    if (!missing.isEmpty())
        GTEST_SKIP() << qPrintable(missing);
    const RunResult unlimited = runLimited(clip, QStringLiteral("--nproc=256"), ownUser());
    ASSERT_EQ(expectEveryCommandAnswered(unlimited).size(), 4);
    // No thread at all can be created: the decode runs on the calling thread, and a frame that needs Qt's
    // scale (the description's preview among them) fails as a thread that cannot be had.
    const RunResult none = runLimited(clip, QStringLiteral("--nproc=1"), ownUser());
    for (const QJsonObject& reply : expectEveryCommandAnswered(none)) {
        if (reply.contains("error")) {
            EXPECT_EQ(reply.value("error").toString(), "Resource temporarily unavailable");
        }
    }
    // Room for one thread or a few: Qt's scale gets it first, the codec and the copy do with what is left (or
    // with the calling thread), and every frame comes back with the bytes of the unlimited run.
    for (const int processes : {2, 3, 6, 10, 14}) {
        SCOPED_TRACE(processes);
        const RunResult run = runLimited(clip, QStringLiteral("--nproc=%1").arg(processes), ownUser());
        EXPECT_EQ(expectEveryCommandAnswered(run).size(), 4);
        EXPECT_TRUE(run.out == unlimited.out) << run.out.left(200).constData();
    }
}

TEST_F(FramesLimits, UnderAnAddressSpaceCapEveryCommandIsAnswered)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the sanitizers reserve more address space than the limit allows";
#else
    if (QStandardPaths::findExecutable("prlimit").isEmpty())
        GTEST_SKIP() << "prlimit is not installed";
    // From too little for every frame next to the pool threads' stacks to room for everything. A frame that
    // finds no memory fails with an error, the SDK's out-of-memory code on the step that failed among them; it
    // never hangs, never aborts and never comes back empty.
    const QStringList outOfRoom{"std::bad_alloc", "Resource temporarily unavailable"};
    const QRegularExpression failedStep(QStringLiteral("^[A-Z][a-z]+( [a-z]+)* \\(0x80000002\\)$"));
    for (const qint64 bytes : {300000000LL, 350000000LL, 400000000LL, 800000000LL, 4000000000LL}) {
        SCOPED_TRACE(bytes);
        const RunResult run = runLimited(clip, QStringLiteral("--as=%1").arg(bytes));
        for (const QJsonObject& reply : expectEveryCommandAnswered(run)) {
            if (reply.contains("width")) {
                EXPECT_GT(reply.value("width").toInt(), 0);
            }
            if (reply.contains("error")) {
                const QString error = reply.value("error").toString();
                EXPECT_TRUE(outOfRoom.contains(error) || failedStep.match(error).hasMatch()) << qPrintable(error);
            }
        }
    }
#endif
}

// A device copy that answers success from the third call on without copying: the description's frame and
// frame 3 are copied; frame 9's host buffer holds whatever the copy left, which must be zeros, never frame 3's
// pixels or the heap's own bytes.
TEST(FramesDeviceCopy, ACopyThatDoesNotCopyLeavesZerosNotAnEarlierFrame)
{
    TestDir dir;
    const QString clip = clipWith(dir, {"--size", "320x180", "--frames", "12"});
    ChildEnv env = tracedEnv(dir, {{"ResourceManager.CopyResource", QJsonObject{{"result", 1}, {"after", 2}}}});
    env.insert("TALVERO_BRAW_BACKEND", "cuda");
    env.insert("BRAW_STANDIN_CUDA", "Stand-in GPU");
    Interactive session(clip, {}, env);
    const StreamedFrame copied = session.frame(3);
    expectPixels(copied, 320, 180);
    EXPECT_NE(copied.pixels.count('\0'), copied.pixels.size());
    for (const int index : {9, 10}) {
        const StreamedFrame notCopied = session.frame(index);
        expectPixels(notCopied, 320, 180);
        EXPECT_EQ(notCopied.pixels.count('\0'), notCopied.pixels.size()) << "frame " << index;
    }
    EXPECT_EQ(session.closeAndFinish().exitCode, 0);
}

} // namespace
