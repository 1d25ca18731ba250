// A wait with a bound for tests of waits that a fault could make endless: flushes and runners going away.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <memory>
#include <thread>

namespace standintest
{

// Long enough for any wait of these tests on a loaded machine, far below ctest's time-out.
constexpr std::chrono::seconds kWaitBound{10};

// wait()'s answer, from a thread of its own. A wait that has not returned within the bound fails the test
// and ends the test process at once: what it waits for (worker threads, the objects the jobs hold) could be
// waited for neither by the test's own end nor by the process's normal exit.
template <typename Wait> auto withinBound(const char* what, Wait wait) -> decltype(wait())
{
    using Answer = decltype(wait());
    auto answer = std::make_shared<std::promise<Answer>>();
    std::future<Answer> result = answer->get_future();
    std::thread([answer, wait]() mutable { answer->set_value(wait()); }).detach();
    if (result.wait_for(kWaitBound) != std::future_status::ready) {
        ADD_FAILURE() << what << " did not return within " << kWaitBound.count() << " s";
        std::fflush(stdout);
        std::fflush(stderr);
        std::_Exit(1);
    }
    return result.get();
}

} // namespace standintest
