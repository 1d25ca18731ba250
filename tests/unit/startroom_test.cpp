// Room for new threads as the system counts it: descriptors and address space under a lowered soft limit.
#include "startroom.h"

#include <gtest/gtest.h>

#include <sys/resource.h>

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

TEST(StartRoom, RoomForThreadsIsWhatWasAskedWhenThereIsRoomAndGivesTheThreadsBack)
{
    EXPECT_EQ(roomForThreads(6, size_t(256) << 10), 6);
    EXPECT_EQ(roomForThreads(0, size_t(256) << 10), 0);
}

} // namespace
