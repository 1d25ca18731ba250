// Helper threads for the passes over a frame, started on first need and kept for the next frame.
#include "bandrunner.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <system_error>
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

    // Takes and runs bands until none is left.
    void share()
    {
        int ran = 0;
        for (int band; (band = next.fetch_add(1)) < bands; ++ran)
            (*work)(band);
        if (ran == 0)
            return;
        std::lock_guard<std::mutex> guard(lock);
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
        std::lock_guard<std::mutex> guard(lock);
        current.reset();
    }

private:
    // With lock held. A thread that cannot be started leaves its share to the others and the caller.
    void growTo(unsigned wanted)
    {
        wanted = std::min({wanted, kMaxHelpers, std::max(1u, std::thread::hardware_concurrency()) - 1});
        while (started < wanted) {
            try {
                std::thread([this] { serve(); }).detach();
            } catch (const std::system_error&) {
                return;
            }
            ++started;
        }
    }

    void serve()
    {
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
