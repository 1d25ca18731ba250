// Reaping a child within a bound: a child reaped, one that someone else reaped first or that is no child of
// ours answers at once, and one that lives on is left after the bound.
#include "encoder/reaping.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <future>
#include <memory>
#include <optional>
#include <thread>

#include <sys/wait.h>
#include <unistd.h>

namespace
{

// Far above any wait a test may make: a reap that waits for its bound here fails the test by its own bound.
constexpr int kHugeBoundMs = 600000;
constexpr auto kAnswerWithin = std::chrono::seconds(5);

pid_t sleepingChild()
{
    const pid_t child = ::fork();
    if (child == 0) {
        for (;;)
            ::pause();
    }
    return child;
}

// reapWithin's answer, or nothing when it does not come within kAnswerWithin. The call runs on a thread of its
// own, left behind when it hangs, so that the test ends in seconds all the same.
std::optional<bool> answerOf(pid_t pid, int boundMs)
{
    auto answer = std::make_shared<std::promise<bool>>();
    std::future<bool> future = answer->get_future();
    std::thread([answer, pid, boundMs] { answer->set_value(reapWithin(pid, boundMs)); }).detach();
    if (future.wait_for(kAnswerWithin) != std::future_status::ready)
        return std::nullopt;
    return future.get();
}

bool stillOurs(pid_t pid)
{
    return ::waitpid(pid, nullptr, WNOHANG) == 0;
}

TEST(Reaping, NothingLeftToReapAnswersAtOnce)
{
    // A child that another part of the program (QProcess, say) reaped first, and a process that is no child
    // of ours: waitpid gives ECHILD at once, which is no reason to wait.
    const pid_t reapedElsewhere = sleepingChild();
    ASSERT_GT(reapedElsewhere, 1);
    ::kill(reapedElsewhere, SIGKILL);
    ASSERT_EQ(::waitpid(reapedElsewhere, nullptr, 0), reapedElsewhere);
    const struct {
        const char* name;
        pid_t pid;
    } cases[] = {{"a child reaped elsewhere", reapedElsewhere}, {"no child of ours", ::getppid()}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(answerOf(c.pid, kHugeBoundMs), std::optional<bool>(true)) << "no answer, or not reaped";
    }
}

TEST(Reaping, AChildThatEndsIsReapedAndOneThatLivesOnIsLeft)
{
    const pid_t ending = sleepingChild();
    const pid_t living = sleepingChild();
    ASSERT_GT(ending, 1);
    ASSERT_GT(living, 1);
    ::kill(ending, SIGKILL);
    EXPECT_EQ(answerOf(ending, kHugeBoundMs), std::optional<bool>(true));
    EXPECT_FALSE(stillOurs(ending)) << "not reaped";
    EXPECT_EQ(answerOf(living, 50), std::optional<bool>(false));
    EXPECT_TRUE(stillOurs(living)) << "a living child was reaped or lost";
    ::kill(living, SIGKILL);
    ::waitpid(living, nullptr, 0);
}

} // namespace
