// Worker threads shared by every pass of the stand-in in the process, started on first need and kept for the next.
#include "workers/workers.h"

#include "platform/threadname.h"

#include <condition_variable>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <new>
#include <thread>

namespace standin
{

namespace
{

// The helpers of one runWorkers call.
struct Batch {
    const std::function<void(int)>* body;
    std::mutex lock;
    std::condition_variable finished;
    int running = 0;            // tasks taken but not yet returned
    std::exception_ptr failure; // the first exception of a worker, for the caller to throw
};

struct Task {
    std::shared_ptr<Batch> batch;
    int worker;
};

// Threads waiting for tasks. Several passes may run at once (one development per decode job, a writer's bands,
// a pass begun by a worker); a caller never waits for a pool thread to become free: it runs its own untaken
// tasks itself.
class Pool
{
public:
    void run(int count, const std::function<void(int)>& body)
    {
        auto batch = std::make_shared<Batch>();
        batch->body = &body;
        {
            std::lock_guard<std::mutex> guard(lock);
            try {
                for (int worker = 1; worker < count; ++worker)
                    queue.push_back({batch, worker});
            } catch (const std::bad_alloc&) {
                // The workers that are queued share the work with this thread; the others are not missed.
            }
            growTo(count - 1);
        }
        wake.notify_all();
        {
            std::lock_guard<std::mutex> counting(batch->lock);
            ++batch->running;
        }
        execute(*batch, 0);
        for (int worker; (worker = takeOwn(batch)) >= 0;)
            execute(*batch, worker);
        std::unique_lock<std::mutex> wait(batch->lock);
        batch->finished.wait(wait, [&] { return batch->running == 0; });
        if (batch->failure)
            std::rethrow_exception(batch->failure);
    }

private:
    // With lock held. Threads that cannot be started (a process limit, no memory for a stack) leave their
    // tasks to the caller.
    void growTo(int wanted)
    {
        while (int(threads) < wanted) {
            try {
                std::thread([this] { serve(); }).detach();
            } catch (const std::exception&) {
                return;
            }
            ++threads;
        }
    }

    // Removes one not yet taken task of batch from the queue, counted as running: its worker number, or -1
    // when none is left.
    int takeOwn(const std::shared_ptr<Batch>& batch)
    {
        std::lock_guard<std::mutex> guard(lock);
        for (auto it = queue.begin(); it != queue.end(); ++it)
            if (it->batch == batch) {
                const int worker = it->worker;
                queue.erase(it);
                std::lock_guard<std::mutex> counting(batch->lock);
                ++batch->running;
                return worker;
            }
        return -1;
    }

    // Runs one counted task. A task of a batch that has failed is dropped: its work would fail the same way.
    static void execute(Batch& batch, int worker)
    {
        std::exception_ptr thrown;
        bool skip;
        {
            std::lock_guard<std::mutex> guard(batch.lock);
            skip = bool(batch.failure);
        }
        if (!skip) {
            try {
                (*batch.body)(worker);
            } catch (...) {
                thrown = std::current_exception();
            }
        }
        std::lock_guard<std::mutex> guard(batch.lock);
        if (thrown && !batch.failure)
            batch.failure = thrown;
        if (--batch.running == 0)
            batch.finished.notify_all();
    }

    void serve()
    {
        nameThisThread("standin develop");
        for (;;) {
            Task task;
            {
                std::unique_lock<std::mutex> guard(lock);
                wake.wait(guard, [&] { return !queue.empty(); });
                task = std::move(queue.front());
                queue.pop_front();
                std::lock_guard<std::mutex> counting(task.batch->lock);
                ++task.batch->running;
            }
            execute(*task.batch, task.worker);
        }
    }

    std::mutex lock;
    std::condition_variable wake;
    std::deque<Task> queue;
    unsigned threads = 0;
};

} // namespace

void runWorkers(int count, const std::function<void(int worker)>& body)
{
    // Never destroyed: its threads wait for work until the process ends.
    static Pool* pool = new Pool;
    if (count <= 1)
        body(0);
    else
        pool->run(count, body);
}

} // namespace standin
