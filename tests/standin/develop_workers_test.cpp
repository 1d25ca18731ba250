// The stand-in's workers, as the developments, the chart's rows and the clip writer's bands share them out: an
// exception on any of their threads reaches the caller once every thread that began has returned, and the
// pool works on after it.
#include "workers/workers.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <set>
#include <stdexcept>
#include <thread>

using namespace std::chrono_literals;

namespace
{

// Every worker waits (bounded) for a second thread to join in, so that one runs on a thread other than the
// caller's, then throws.
TEST(Workers, AnExceptionOnAnyThreadReachesTheCallerAfterAllHaveReturned)
{
    std::mutex lock;
    std::condition_variable joined;
    std::set<std::thread::id> threads;
    int entered = 0, returned = 0;
    const auto share = [&](int) {
        std::unique_lock<std::mutex> guard(lock);
        threads.insert(std::this_thread::get_id());
        ++entered;
        joined.notify_all();
        joined.wait_for(guard, 5s, [&] { return entered >= 2; });
        ++returned;
        throw std::runtime_error("no room");
    };
    EXPECT_THROW(standin::runWorkers(4, share), std::runtime_error);
    std::lock_guard<std::mutex> guard(lock);
    EXPECT_GE(threads.size(), 2u);
    EXPECT_EQ(returned, entered);

    std::atomic<int> next{0}, done{0};
    standin::runWorkers(4, [&](int) {
        while (next++ < 100)
            ++done;
    });
    EXPECT_EQ(done.load(), 100);
}

// The clip writer's bands and a picture's rows are shared out from inside a development's workers too: a pass
// begun on a pool thread while every other one is busy is done by the threads that asked for it.
TEST(Workers, APassBegunOnAWorkerEndsWhileThePoolIsBusy)
{
    std::atomic<int> inner{0};
    standin::runWorkers(8, [&](int) {
        std::atomic<int> next{0};
        standin::runWorkers(8, [&](int) {
            while (next++ < 50)
                ++inner;
        });
    });
    EXPECT_EQ(inner.load(), 8 * 50);
}

} // namespace
