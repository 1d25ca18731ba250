// Worker threads, their queue and the flush.
#include "sdk/jobrunner.h"

#include "platform/threadname.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

namespace standin
{

// Shared by the runner and its threads, so a thread that outlives the runner (the runner went while that
// thread ran its last job) still has its queue to look at.
struct JobRunner::State {
    std::mutex lock;
    std::condition_variable work;
    std::condition_variable idle;
    std::deque<std::function<void()>> queue;
    uint64_t pending = 0; // queued plus running
    uint32_t wanted = 4;
    uint32_t live = 0;
    bool stopping = false;
    std::vector<std::thread> threads;
};

namespace
{

thread_local const JobRunner::State* currentState = nullptr;

// Runs the job at the front of the queue with lock held on entry and on return, as one of the runner's own
// threads would.
void runFront(JobRunner::State& state, std::unique_lock<std::mutex>& lock)
{
    std::function<void()> job = std::move(state.queue.front());
    state.queue.pop_front();
    lock.unlock();
    const JobRunner::State* outer = currentState;
    currentState = &state;
    try {
        job();
    } catch (...) {
    }
    // The job's captures (its own reference among them) go before the flush can see it finished.
    job = nullptr;
    currentState = outer;
    lock.lock();
    if (--state.pending == 0)
        state.idle.notify_all();
}

void workerLoop(std::shared_ptr<JobRunner::State> state)
{
    nameThisThread("standin job");
    std::unique_lock<std::mutex> lock(state->lock);
    for (;;) {
        state->work.wait(lock, [&] { return !state->queue.empty() || state->stopping || state->live > state->wanted; });
        if (state->live > state->wanted || (state->queue.empty() && state->stopping))
            break;
        runFront(*state, lock);
    }
    --state->live;
    // A flush may be waiting to run the queue itself once no thread is left to run it.
    state->idle.notify_all();
}

} // namespace

JobRunner::JobRunner(uint32_t threads) : state(std::make_shared<State>())
{
    state->wanted = std::max(1u, threads);
}

JobRunner::~JobRunner()
{
    std::vector<std::thread> threads;
    {
        std::lock_guard<std::mutex> lock(state->lock);
        state->stopping = true;
        threads.swap(state->threads);
    }
    state->work.notify_all();
    for (std::thread& thread : threads) {
        if (thread.get_id() == std::this_thread::get_id())
            thread.detach();
        else
            thread.join();
    }
    // What no thread could be started for runs here.
    std::unique_lock<std::mutex> lock(state->lock);
    while (state->live == 0 && !state->queue.empty())
        runFront(*state, lock);
}

void JobRunner::setThreads(uint32_t threads)
{
    {
        std::lock_guard<std::mutex> lock(state->lock);
        state->wanted = std::max(1u, threads);
    }
    state->work.notify_all();
}

uint32_t JobRunner::threads() const
{
    std::lock_guard<std::mutex> lock(state->lock);
    return state->wanted;
}

void JobRunner::submit(std::function<void()> job)
{
    {
        std::lock_guard<std::mutex> lock(state->lock);
        state->queue.push_back(std::move(job)); // first: when it throws, nothing has changed
        ++state->pending;
        // A thread that cannot be created (a process limit, no memory for its stack) leaves the job queued:
        // the running threads take it, or, with none running, the flush runs it on its caller's thread.
        while (state->live < state->wanted && !state->stopping) {
            try {
                state->threads.emplace_back(workerLoop, state);
            } catch (const std::exception&) {
                break;
            }
            ++state->live;
        }
    }
    state->work.notify_one();
    state->idle.notify_all();
}

bool JobRunner::flush()
{
    if (onWorkerThread())
        return false;
    std::unique_lock<std::mutex> lock(state->lock);
    for (;;) {
        state->idle.wait(lock, [&] { return state->pending == 0 || (state->live == 0 && !state->queue.empty()); });
        if (state->pending == 0)
            return true;
        runFront(*state, lock);
    }
}

bool JobRunner::onWorkerThread() const
{
    return currentState == state.get();
}

} // namespace standin
