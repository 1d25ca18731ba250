// The band runner: an exception of a band, on a helper or the calling thread, reaches the caller once every
// begun band has returned, and the helpers run the next pass.
#include "session/bandrunner.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <stdexcept>

using namespace std::chrono_literals;

namespace
{

TEST(BandRunner, AnExceptionOfABandReachesTheCallerAfterTheBegunBandsHaveReturned)
{
    std::mutex lock;
    std::condition_variable joined;
    int entered = 0, returned = 0;
    // Each band waits (bounded) for a second one to begin, so that two threads are in the pass when they throw.
    const auto band = [&](int) {
        std::unique_lock<std::mutex> guard(lock);
        ++entered;
        joined.notify_all();
        joined.wait_for(guard, 5s, [&] { return entered >= 2; });
        ++returned;
        throw std::runtime_error("no room");
    };
    EXPECT_THROW(runBands(8, band), std::runtime_error);
    {
        std::lock_guard<std::mutex> guard(lock);
        EXPECT_EQ(returned, entered);
    }
    std::atomic<int> ran{0};
    runBands(8, [&](int) { ++ran; });
    EXPECT_EQ(ran.load(), 8);
}

} // namespace
