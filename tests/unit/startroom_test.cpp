// Room for new threads as the system counts it: descriptors and address space under a lowered soft limit.
#include "platform/startroom.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <thread>

#include <cstdio>
#include <cstring>

namespace
{

// The soft limit of a resource lowered for one test, and set back after it.
class LoweredLimit
{
public:
    LoweredLimit(int resource, rlim_t soft) : resource(resource)
    {
        getrlimit(resource, &saved);
        rlimit lowered = saved;
        lowered.rlim_cur = soft;
        applied = setrlimit(resource, &lowered) == 0;
    }
    ~LoweredLimit() { setrlimit(resource, &saved); }
    LoweredLimit(const LoweredLimit&) = delete;
    LoweredLimit& operator=(const LoweredLimit&) = delete;

    bool applied = false;

private:
    int resource;
    rlimit saved{};
};

// The lowest descriptor number that is free now: every lower one is open.
int lowestFree()
{
    std::FILE* probe = std::fopen("/dev/null", "re");
    const int fd = fileno(probe);
    std::fclose(probe);
    return fd;
}

// The process's mapped size in bytes, from the "VmSize:" line of /proc/self/status.
rlim_t mappedBytes()
{
    std::FILE* status = std::fopen("/proc/self/status", "re");
    long kilobytes = 0;
    char line[256];
    while (status && std::fgets(line, sizeof line, status))
        if (std::strncmp(line, "VmSize:", 7) == 0)
            kilobytes = std::atol(line + 7);
    if (status)
        std::fclose(status);
    return rlim_t(kilobytes) << 10;
}

TEST(StartRoom, FreeDescriptorsCountsUpToTheLimitAndGivesThemBack)
{
    const int before = lowestFree();
    {
        LoweredLimit limit(RLIMIT_NOFILE, rlim_t(before + 3));
        ASSERT_TRUE(limit.applied);
        EXPECT_EQ(freeDescriptors(10), 3);
        EXPECT_EQ(freeDescriptors(2), 2);
        EXPECT_EQ(freeDescriptors(0), 0);
        EXPECT_EQ(freeDescriptors(10), 3) << "a counted descriptor was kept";
    }
    {
        LoweredLimit limit(RLIMIT_NOFILE, rlim_t(before));
        EXPECT_EQ(freeDescriptors(10), 0);
    }
    EXPECT_EQ(lowestFree(), before);
}

TEST(StartRoom, AddressSpaceFreeAnswersByTheLimitAndGivesTheMappingBack)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the sanitizers map more address space as they go than the limit leaves";
#endif
    LoweredLimit limit(RLIMIT_AS, mappedBytes() + (rlim_t(64) << 20));
    ASSERT_TRUE(limit.applied);
    EXPECT_TRUE(addressSpaceFree(size_t(32) << 20));
    EXPECT_TRUE(addressSpaceFree(size_t(32) << 20)) << "the first mapping was kept";
    EXPECT_FALSE(addressSpaceFree(size_t(128) << 20));
}

// In a child made another user under a process limit of 3 tasks: itself and room for two more, measured
// twice, so that the first measure's threads were counted out again before the second.
TEST(StartRoom, RoomForThreadsIsWhatTheProcessLimitLeavesAndGivesTheThreadsBack)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "a process limit binds the same way everywhere only for a user of its own, which needs root";
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        const rlimit three{3, 3};
        const uid_t user = uid_t(61000 + getpid() % 4000);
        if (setrlimit(RLIMIT_NPROC, &three) != 0 || setgid(user) != 0 || setuid(user) != 0)
            _exit(100);
        const int first = roomForThreads(6, size_t(256) << 10);
        const int second = roomForThreads(6, size_t(256) << 10);
        _exit(first * 10 + second);
    }
    int status = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (waitpid(child, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            kill(child, SIGKILL);
            waitpid(child, &status, 0);
            FAIL() << "the measure did not end";
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 22) << "first and second measure, as tens and ones";
}

TEST(StartRoom, RoomForThreadsWithoutABindingLimitIsWhatWasAsked)
{
    EXPECT_EQ(roomForThreads(6, size_t(256) << 10), 6);
    EXPECT_EQ(roomForThreads(0, size_t(256) << 10), 0);
}

} // namespace
