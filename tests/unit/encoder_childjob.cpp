// ChildJob: attaches only to a process that leads its own group, and kills that whole group exactly once.
#include "encoder/childjob.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace
{

constexpr int kBoundMs = 5000;

// A child that leads a new session (or not) and leaves a grandchild in its group. The child answers every
// byte it reads on its ping pipe with one on its pong pipe, so that the test can tell it is still alive without
// waiting for time to pass: a process sent SIGKILL before the ping never answers it. The family owns both
// processes: its destructor kills them (the whole group when the child leads one) and reaps the child, and
// neither holds the test's standard output, so nothing a failed test leaves behind keeps its runner waiting.
class Family
{
public:
    explicit Family(bool leads) : newSession(leads)
    {
        int found[2], ping[2], pong[2];
        if (pipe2(found, O_CLOEXEC) != 0 || pipe2(ping, O_CLOEXEC) != 0 || pipe2(pong, O_CLOEXEC) != 0)
            return;
        child = fork();
        if (child == 0)
            runChild(leads, found[1], ping[0], pong[1]);
        ::close(found[1]);
        ::close(ping[0]);
        ::close(pong[1]);
        pingFd = ping[1];
        pongFd = pong[0];
        if (!readWithin(found[0], &grandchild, sizeof grandchild))
            grandchild = -1;
        ::close(found[0]);
    }

    ~Family()
    {
        if (grandchild > 1)
            ::kill(grandchild, SIGKILL);
        if (child > 1) {
            ::kill(newSession ? -child : child, SIGKILL);
            ::waitpid(child, nullptr, 0);
        }
        ::close(pingFd);
        ::close(pongFd);
    }

    Family(const Family&) = delete;
    Family& operator=(const Family&) = delete;

    // Whether the child answers a ping now. A child that was sent SIGKILL before it never does.
    bool answers()
    {
        const char byte = 'p';
        char back = 0;
        return ::write(pingFd, &byte, 1) == 1 && readWithin(pongFd, &back, 1) && back == byte;
    }

    // Whether the child ended by SIGKILL within the bound; it is reaped then.
    bool killedWithin(int ms = kBoundMs)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        do {
            int status = 0;
            if (waitpid(child, &status, WNOHANG) == child) {
                child = -1;
                return WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        } while (std::chrono::steady_clock::now() < deadline);
        return false;
    }

    pid_t child = -1;
    pid_t grandchild = -1;

private:
    [[noreturn]] static void runChild(bool leads, int found, int ping, int pong)
    {
        const int quiet = ::open("/dev/null", O_RDWR);
        ::dup2(quiet, STDOUT_FILENO);
        ::dup2(quiet, STDERR_FILENO);
        if (leads)
            setsid();
        const pid_t grandchild = fork();
        if (grandchild == 0) {
            for (;;)
                pause();
        }
        (void)!write(found, &grandchild, sizeof grandchild);
        for (char byte; read(ping, &byte, 1) == 1;)
            (void)!write(pong, &byte, 1);
        _exit(0);
    }

    static bool readWithin(int fd, void* into, size_t size)
    {
        pollfd readable{fd, POLLIN, 0};
        return ::poll(&readable, 1, kBoundMs) == 1 && ::read(fd, into, size) == ssize_t(size);
    }

    bool newSession;
    int pingFd = -1;
    int pongFd = -1;
};

// Whether a process that is not ours to reap has gone (or is a zombie waiting for its reaper) within the bound.
bool goneWithin(pid_t pid, int ms = kBoundMs)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    do {
        if (kill(pid, 0) != 0 || getpgid(pid) < 0)
            return true;
        char path[64];
        std::snprintf(path, sizeof path, "/proc/%d/stat", int(pid));
        if (FILE* stat = std::fopen(path, "r")) {
            char state = 0;
            const int read = std::fscanf(stat, "%*d (%*[^)]) %c", &state);
            std::fclose(stat);
            if (read == 1 && state == 'Z')
                return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    } while (std::chrono::steady_clock::now() < deadline);
    return false;
}

TEST(ChildJob, KillsTheWholeGroupOfAProcessThatLeadsIt)
{
    Family family(true);
    ASSERT_GT(family.grandchild, 1);
    {
        ChildJob job;
        ASSERT_TRUE(job.attach(family.child));
        EXPECT_EQ(job.pgid, family.child);
    }
    const pid_t grandchild = family.grandchild;
    EXPECT_TRUE(family.killedWithin());
    EXPECT_TRUE(goneWithin(grandchild));
}

TEST(ChildJob, RefusesWhatIsNoGroupOfItsOwnAndKillsNothing)
{
    Family family(false);
    ASSERT_GT(family.grandchild, 1);
    const int64_t refused[] = {family.child, 0, 1, -1, -int64_t(getpgrp())};
    for (int64_t id : refused) {
        ChildJob job;
        EXPECT_FALSE(job.attach(id)) << id;
        EXPECT_EQ(job.pgid, 0) << id;
    }
    // Nothing was killed: the child still answers, and this test's own group is still here to ask.
    EXPECT_TRUE(family.answers());
}

TEST(ChildJob, AGroupIdThatNoProcessIdCanHoldKillsNothing)
{
    // Narrowed to a process id, such a value would name another group (here the child's), or 0, 1 or -1.
    Family family(true);
    ASSERT_GT(family.grandchild, 1);
    for (int64_t id : {(int64_t(1) << 32) + family.child, int64_t(1) << 31}) {
        ChildJob job;
        job.pgid = id;
    }
    EXPECT_TRUE(family.answers()) << "the child's group was killed";
}

} // namespace
