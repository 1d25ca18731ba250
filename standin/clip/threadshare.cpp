// Short-lived threads that share one pass; none outlives the call, and none lets an exception end the process.
#include "threadshare.h"

#include <exception>
#include <mutex>
#include <thread>
#include <vector>

namespace standin
{

void shareOnThreads(int threads, const std::function<void()>& share)
{
    std::mutex lock;
    std::exception_ptr failure;
    const auto guardedShare = [&] {
        try {
            share();
        } catch (...) {
            std::lock_guard<std::mutex> guard(lock);
            if (!failure)
                failure = std::current_exception();
        }
    };
    std::vector<std::thread> pool;
    try {
        pool.reserve(size_t(std::max(threads - 1, 0)));
        for (int i = 1; i < threads; ++i)
            pool.emplace_back(guardedShare);
    } catch (const std::exception&) {
        // The threads that did start and this one share the work.
    }
    guardedShare();
    for (std::thread& thread : pool)
        thread.join();
    if (failure)
        std::rethrow_exception(failure);
}

} // namespace standin
