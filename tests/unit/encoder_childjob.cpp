// ChildJob: attaches only to a process that leads its own group, and kills that whole group exactly once.
#include "childjob.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace
{

// A child that leads a new session (or not) and leaves a grandchild in its group; both sleep.
struct Family {
    pid_t child = -1;
    pid_t grandchild = -1;
};

Family startFamily(bool newSession)
{
    int fds[2];
    if (pipe(fds) != 0)
        return {};
    const pid_t child = fork();
    if (child == 0) {
        if (newSession)
            setsid();
        const pid_t grandchild = fork();
        if (grandchild == 0) {
            pause();
            _exit(0);
        }
        (void)!write(fds[1], &grandchild, sizeof grandchild);
        pause();
        _exit(0);
    }
    close(fds[1]);
    Family family{child, -1};
    (void)!read(fds[0], &family.grandchild, sizeof family.grandchild);
    close(fds[0]);
    return family;
}

// Whether the process ended by SIGKILL (the child, reaped here) within a bound.
bool killedChild(pid_t pid)
{
    for (int i = 0; i < 500; ++i) {
        int status = 0;
        if (waitpid(pid, &status, WNOHANG) == pid)
            return WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

// Whether a process that is not ours to reap has gone (or is a zombie waiting for its reaper).
bool gone(pid_t pid)
{
    for (int i = 0; i < 500; ++i) {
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
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

TEST(ChildJob, KillsTheWholeGroupOfAProcessThatLeadsIt)
{
    const Family family = startFamily(true);
    ASSERT_GT(family.grandchild, 1);
    {
        ChildJob job;
        ASSERT_TRUE(job.attach(family.child));
        EXPECT_EQ(job.pgid, family.child);
    }
    EXPECT_TRUE(killedChild(family.child));
    EXPECT_TRUE(gone(family.grandchild));
}

TEST(ChildJob, RefusesWhatIsNoGroupOfItsOwnAndKillsNothing)
{
    const Family family = startFamily(false);
    ASSERT_GT(family.grandchild, 1);
    const int64_t refused[] = {family.child, 0, 1, -1, -int64_t(getpgrp())};
    for (int64_t id : refused) {
        ChildJob job;
        EXPECT_FALSE(job.attach(id)) << id;
        EXPECT_EQ(job.pgid, 0) << id;
    }
    // Nothing was killed: the child and this test's own group are still there.
    int status = 0;
    EXPECT_EQ(waitpid(family.child, &status, WNOHANG), 0);
    kill(family.grandchild, SIGKILL);
    kill(family.child, SIGKILL);
    EXPECT_TRUE(killedChild(family.child));
}

TEST(ChildJob, AGroupIdThatNoProcessIdCanHoldKillsNothing)
{
    // Narrowed to a process id, such a value would name another group (here the child's), or 0, 1 or -1.
    const Family family = startFamily(true);
    ASSERT_GT(family.grandchild, 1);
    for (int64_t id : {(int64_t(1) << 32) + family.child, int64_t(1) << 31}) {
        ChildJob job;
        job.pgid = id;
    }
    // A SIGKILL sent would have made the child a zombie well within this time.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    int status = 0;
    EXPECT_EQ(waitpid(family.child, &status, WNOHANG), 0) << "the child's group was killed";
    kill(-family.child, SIGKILL);
    EXPECT_TRUE(killedChild(family.child));
}

} // namespace
