// The stand-in's ways of sharing work among threads: an exception on any of their threads reaches the caller
// once every thread that began has returned, and the pool works on after it.
#include "clip/threadshare.h"
#include "develop/workers.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <set>
#include <stdexcept>
#include <thread>

using namespace std::chrono_literals;

namespace
{

// Runs share() on up to `threads` threads, as one of the two ways does.
using Sharing = std::function<void(int threads, const std::function<void()>& share)>;

struct Way {
    const char* name;
    Sharing run;
};

class ThreadSharing : public ::testing::TestWithParam<Way>
{
};

// Every share waits (bounded) for a second thread to join in, so that one runs on a thread other than the
// caller's, then throws.
TEST_P(ThreadSharing, AnExceptionOnAnyThreadReachesTheCallerAfterAllHaveReturned)
{
    std::mutex lock;
    std::condition_variable joined;
    std::set<std::thread::id> threads;
    int entered = 0, returned = 0;
    const auto share = [&] {
        std::unique_lock<std::mutex> guard(lock);
        threads.insert(std::this_thread::get_id());
        ++entered;
        joined.notify_all();
        joined.wait_for(guard, 5s, [&] { return entered >= 2; });
        ++returned;
        throw std::runtime_error("no room");
    };
    EXPECT_THROW(GetParam().run(4, share), std::runtime_error);
    std::lock_guard<std::mutex> guard(lock);
    EXPECT_GE(threads.size(), 2u);
    EXPECT_EQ(returned, entered);

    std::atomic<int> next{0}, done{0};
    GetParam().run(4, [&] {
        while (next++ < 100)
            ++done;
    });
    EXPECT_EQ(done.load(), 100);
}

INSTANTIATE_TEST_SUITE_P(Ways, ThreadSharing,
                         ::testing::Values(Way{"PoolOfTheDevelopment",
                                               [](int threads, const std::function<void()>& share) {
                                                   standin::runWorkers(threads, [&](int) { share(); });
                                               }},
                                           Way{"ThreadsOfOnePass", standin::shareOnThreads}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
