// The codec's worker threads: a queue of jobs and a flush that waits for all of them, nested ones included.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

namespace standin
{

class JobRunner
{
public:
    explicit JobRunner(uint32_t threads = 4);
    // Runs what is still queued, then stops the threads. Safe when the last owner goes on a worker thread.
    ~JobRunner();
    JobRunner(const JobRunner&) = delete;
    JobRunner& operator=(const JobRunner&) = delete;

    // The number of worker threads from the next job on (at least 1); surplus threads leave when idle.
    void setThreads(uint32_t threads);
    uint32_t threads() const;

    // Queues a job; it runs on a worker thread (see flush for when none can be started). Never throws for a
    // thread that cannot be created; std::bad_alloc when the job cannot be queued, which then never runs. An
    // exception leaving the job is swallowed, so jobs report their own failures.
    void submit(std::function<void()> job);

    // Returns once every job submitted before or during the call has finished, also those that running jobs
    // submit from their callbacks. While no worker thread could be started (a process limit), it runs the
    // queued jobs itself, on the calling thread. On one of the runner's own threads it returns false at once:
    // it would wait for itself.
    bool flush();

    // Whether the calling thread is one of this runner's workers.
    bool onWorkerThread() const;

    struct State;

private:
    std::shared_ptr<State> state;
};

} // namespace standin
