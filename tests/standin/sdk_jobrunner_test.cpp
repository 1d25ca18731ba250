// The codec's job runner: flushing waits for nested jobs, thread counts, and going away on its own thread.
#include "sdk/jobrunner.h"
#include "tests/standin/support/boundedwait.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

using standin::JobRunner;
using standintest::withinBound;
using namespace std::chrono_literals;

namespace
{

// The runner's flush from the test's thread, failing the test within seconds if it never returns.
bool flushOf(JobRunner& runner)
{
    return withinBound("the flush", [&runner] { return runner.flush(); });
}

// Each job sleeps a little and, until depth runs out, submits two more from inside itself.
void spawn(JobRunner& runner, std::atomic<int>& finished, int depth)
{
    runner.submit([&runner, &finished, depth] {
        std::this_thread::sleep_for(1ms);
        if (depth > 0) {
            spawn(runner, finished, depth - 1);
            spawn(runner, finished, depth - 1);
        }
        ++finished;
    });
}

TEST(SdkJobRunner, FlushWaitsForJobsSubmittedFromInsideJobs)
{
    for (uint32_t threads : {1u, 3u, 8u}) {
        JobRunner runner(threads);
        std::atomic<int> finished{0};
        spawn(runner, finished, 5); // 63 jobs in a tree 6 deep
        EXPECT_TRUE(flushOf(runner));
        EXPECT_EQ(finished.load(), 63) << threads << " threads";
    }
}

TEST(SdkJobRunner, FlushWithNothingQueuedReturnsAtOnce)
{
    JobRunner runner;
    EXPECT_TRUE(flushOf(runner));
    EXPECT_TRUE(flushOf(runner));
}

TEST(SdkJobRunner, FlushOnAWorkerThreadRefusesInsteadOfWaitingForItself)
{
    JobRunner runner(2);
    std::atomic<int> answer{-1};
    std::atomic<bool> onWorker{false};
    runner.submit([&] {
        onWorker = runner.onWorkerThread();
        answer = runner.flush() ? 1 : 0;
    });
    EXPECT_TRUE(flushOf(runner));
    EXPECT_EQ(answer.load(), 0);
    EXPECT_TRUE(onWorker.load());
    EXPECT_FALSE(runner.onWorkerThread());
}

// Never more jobs at once than threads, and as many as that when they wait for each other.
TEST(SdkJobRunner, RunsAsManyJobsAtOnceAsItHasThreads)
{
    for (uint32_t threads : {1u, 2u, 4u}) {
        JobRunner runner(1);
        runner.setThreads(threads);
        EXPECT_EQ(runner.threads(), threads);
        std::mutex lock;
        std::condition_variable changed;
        int running = 0, most = 0;
        // The first jobs hold on until all threads are busy (bounded, so a failure cannot hang); the rest
        // only count how many run beside them.
        for (uint32_t i = 0; i < threads * 3; ++i) {
            const bool hold = i < threads;
            runner.submit([&, hold] {
                std::unique_lock<std::mutex> guard(lock);
                most = std::max(most, ++running);
                changed.notify_all();
                if (hold)
                    changed.wait_for(guard, 2s, [&] { return running >= int(threads); });
                else
                    changed.wait_for(guard, 1ms, [] { return false; });
                --running;
            });
        }
        EXPECT_TRUE(flushOf(runner));
        EXPECT_EQ(most, int(threads));
    }
}

TEST(SdkJobRunner, AnExceptionInAJobIsSwallowed)
{
    JobRunner runner(1);
    std::atomic<bool> later{false};
    runner.submit([] { throw std::runtime_error("job failed"); });
    runner.submit([&] { later = true; });
    EXPECT_TRUE(flushOf(runner));
    EXPECT_TRUE(later.load());
}

TEST(SdkJobRunner, DestroyingRunsWhatIsQueued)
{
    std::atomic<int> finished{0};
    auto runner = std::make_unique<JobRunner>(2);
    for (int i = 0; i < 20; ++i)
        runner->submit([&] {
            std::this_thread::sleep_for(1ms);
            ++finished;
        });
    withinBound("the runner's going", [&runner] {
        runner.reset();
        return true;
    });
    EXPECT_EQ(finished.load(), 20);
}

// The last owner of a runner can be a job's captures, dropped on the runner's own worker thread.
TEST(SdkJobRunner, TheLastOwnerMayGoOnAWorkerThread)
{
    auto runner = std::make_shared<JobRunner>(2);
    std::atomic<bool> ran{false};
    std::weak_ptr<JobRunner> watch = runner;
    runner->submit([keep = runner, &ran] { ran = true; });
    runner.reset();
    for (int i = 0; i < 400 && !watch.expired(); ++i)
        std::this_thread::sleep_for(5ms);
    EXPECT_TRUE(ran.load());
    EXPECT_TRUE(watch.expired());
}

} // namespace
