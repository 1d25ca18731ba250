// Helper threads for the passes over a frame, started on first need and kept for the next frame.
#include "session/bandrunner.h"

#include "platform/threadname.h"
#include "platform/usablecores.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>

namespace
{

// More helpers than this gain nothing on a copy: the memory is saturated long before.
constexpr unsigned kMaxHelpers = 15;

// One call's bands. A band index is taken once, by whichever thread gets it first; only taken bands are
// waited for.
struct Pass {
    const std::function<void(int)>* work = nullptr;
    int bands = 0;
    std::atomic<int> next{0};
    std::mutex lock;
    std::condition_variable finished;
    int done = 0;
    std::exception_ptr failure; // the first exception of a band, for the calling thread to throw

    // Takes and runs bands until none is left. A band that throws is counted as done, so the wait still ends;
    // the bands this thread takes after it are skipped.
    void share()
    {
        int ran = 0;
        std::exception_ptr thrown;
        for (int band; (band = next.fetch_add(1)) < bands; ++ran) {
            if (thrown)
                continue;
            try {
                (*work)(band);
            } catch (...) {
                thrown = std::current_exception();
            }
        }
        if (ran == 0)
            return;
        std::lock_guard<std::mutex> guard(lock);
        if (thrown && !failure)
            failure = thrown;
        done += ran;
        if (done == bands)
            finished.notify_all();
    }
};

class Helpers
{
public:
    void run(int bands, const std::function<void(int)>& work)
    {
        std::unique_lock<std::mutex> busy(running, std::try_to_lock);
        if (!busy.owns_lock() || bands == 1) {
            // Another pass holds the helpers: this one is done on the calling thread alone.
            for (int band = 0; band < bands; ++band)
                work(band);
            return;
        }
        auto pass = std::make_shared<Pass>();
        pass->work = &work;
        pass->bands = bands;
        {
            std::lock_guard<std::mutex> guard(lock);
            growTo(unsigned(bands - 1));
            current = pass;
            ++generation;
        }
        wake.notify_all();
        pass->share();
        std::unique_lock<std::mutex> wait(pass->lock);
        pass->finished.wait(wait, [&] { return pass->done == pass->bands; });
        wait.unlock();
        {
            std::lock_guard<std::mutex> guard(lock);
            current.reset();
        }
        if (pass->failure)
            std::rethrow_exception(pass->failure);
    }

private:
    // With lock held. A thread that cannot be started (a process limit, no memory for its stack) leaves its
    // share to the others and the caller. With one usable core there are no helpers: the caller does it all.
    void growTo(unsigned wanted)
    {
        wanted = std::min({wanted, kMaxHelpers, usableCores() - 1});
        while (started < wanted) {
            try {
                std::thread([this] { serve(); }).detach();
            } catch (const std::exception&) {
                return;
            }
            ++started;
        }
    }

    void serve()
    {
        nameThisThread("band helper");
        unsigned long seen = 0;
        for (;;) {
            std::shared_ptr<Pass> pass;
            {
                std::unique_lock<std::mutex> guard(lock);
                wake.wait(guard, [&] { return generation != seen; });
                seen = generation;
                pass = current;
            }
            if (pass)
                pass->share();
        }
    }

    std::mutex running; // one pass at a time uses the helpers
    std::mutex lock;
    std::condition_variable wake;
    std::shared_ptr<Pass> current;
    unsigned long generation = 0;
    unsigned started = 0;
};

} // namespace

void runBands(int bands, const std::function<void(int band)>& work)
{
    if (bands <= 0)
        return;
    // Never destroyed: its threads wait for the next pass until the process ends.
    static Helpers* helpers = new Helpers;
    helpers->run(bands, work);
}
