// Frames on the cores the helper may run on: its pools follow the affinity mask it was started with, and a frame
// too large for its address space fails as a decode step, with the SDK's out-of-memory code.
#include "tests/support/frames_support.h"
#include "tests/support/interactive.h"
#include "tests/support/programs.h"
#include "tests/support/replies.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QThread>

#include <sched.h>

#include <vector>

namespace
{

// The cores the calling thread may run on, in order.
std::vector<int> usableCpus()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    std::vector<int> cpus;
    if (sched_getaffinity(0, sizeof set, &set) == 0)
        for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
            if (CPU_ISSET(cpu, &set))
                cpus.push_back(cpu);
    return cpus;
}

// The calling thread runs on the first count of its cores while the guard lives, and so does every child it
// starts meanwhile, which inherits the mask.
class FirstCores
{
public:
    explicit FirstCores(size_t count)
    {
        CPU_ZERO(&saved);
        sched_getaffinity(0, sizeof saved, &saved);
        cpu_set_t fewer;
        CPU_ZERO(&fewer);
        const std::vector<int> cpus = usableCpus();
        for (size_t i = 0; i < count && i < cpus.size(); ++i)
            CPU_SET(cpus[i], &fewer);
        set = sched_setaffinity(0, sizeof fewer, &fewer) == 0;
    }
    ~FirstCores() { sched_setaffinity(0, sizeof saved, &saved); }
    FirstCores(const FirstCores&) = delete;
    FirstCores& operator=(const FirstCores&) = delete;

    bool set = false;

private:
    cpu_set_t saved;
};

// The threads of process pid with that name.
int threadsNamed(qint64 pid, const QByteArray& name)
{
    int count = 0;
    const QString tasks = QStringLiteral("/proc/%1/task").arg(pid);
    for (const QString& task : QDir(tasks).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile comm(tasks + "/" + task + "/comm");
        if (comm.open(QIODevice::ReadOnly) && comm.readAll().trimmed() == name)
            ++count;
    }
    return count;
}

// The threads of process pid with that name once there are at least wanted of them, or after a bound: a helper
// names itself once it runs, which on a loaded machine can come after the reply to the frame that started it.
int threadsNamedOnceThere(qint64 pid, const QByteArray& name, int wanted)
{
    QDeadlineTimer bound(20000);
    int count = threadsNamed(pid, name);
    while (count < wanted && !bound.hasExpired()) {
        QThread::msleep(20);
        count = threadsNamed(pid, name);
    }
    return count;
}

// The frame copy of a 1080p frame is worth 15 bands, so it would take 14 helpers; it gets one helper fewer than
// the cores of the mask. The helpers stay for the next frame; each is counted once it has named itself.
TEST(FramesCores, TheCopysHelpersFollowTheAffinityMask)
{
    const size_t usable = usableCpus().size();
    TestDir dir;
    const QString clip = clipWith(dir, {"--size", "1920x1080", "--frames", "2"});
    for (const size_t cores : {size_t(1), size_t(2), size_t(3)}) {
        if (cores > usable)
            break; // a mask cannot hold more cores than the test may run on
        SCOPED_TRACE(cores);
        std::unique_ptr<Interactive> session;
        {
            const FirstCores mask(cores);
            ASSERT_TRUE(mask.set);
            session = std::make_unique<Interactive>(clip);
        }
        expectPixels(session->frame(1), 1920, 1080);
        EXPECT_EQ(threadsNamedOnceThere(session->process().pid(), "band helper", int(cores) - 1), int(cores) - 1);
        EXPECT_EQ(session->closeAndFinish().exitCode, 0);
    }
}

// A full 6K frame needs its developed image twice (the SDK's and the copy), more than the cap leaves; the
// small frame after it fits. The mask of one core keeps the threads' stacks, and so the room, the same on
// every machine.
TEST(FramesCores, AFrameLargerThanTheAddressSpaceFailsAsADecodeStep)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the sanitizers reserve more address space than the limit allows";
#else
    if (QStandardPaths::findExecutable("prlimit").isEmpty())
        GTEST_SKIP() << "prlimit is not installed";
    TestDir dir;
    const QString clip = clipWith(dir, {"--size", "6144x3456", "--frames", "1"});
    RunOptions options;
    options.input = "{\"frame\":0}\n{\"frame\":0,\"maxSide\":300}\n";
    options.timeoutMs = 60000;
    options.env = tracedEnv(dir);
    RunResult run;
    {
        const FirstCores mask(1);
        ASSERT_TRUE(mask.set);
        run =
            runProgram(QStandardPaths::findExecutable("prlimit"), {"--as=300000000", brawhelperPath(), clip}, options);
    }
    ASSERT_TRUE(run.exit.exited()) << "ended by signal " << run.exit.signal;
    EXPECT_EQ(run.exitCode(), 0) << run.err.constData();
    const QList<QByteArray> lines = run.lines();
    ASSERT_GE(lines.size(), 3) << run.out.left(300).constData();
    EXPECT_TRUE(parseReply(lines[0]).contains("width")) << lines[0].constData();
    EXPECT_EQ(lines[1], "{\"error\":\"Decode frame (0x80000002)\"}");
    const QJsonObject small = parseReply(lines[2]);
    EXPECT_EQ(small.value("width").toInt(), 300) << lines[2].constData();
    // The SDK's own decode found no room (no image of the full frame was made) and said so in its callback.
    EXPECT_EQ(callsNamed(traceOf(dir), "ProcessedImage.created").size(), 2);
#endif
}

} // namespace
