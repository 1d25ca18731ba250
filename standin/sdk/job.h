// The base of the stand-in's jobs: Submit queues the work on the codec's runner, Abort, user data.
#pragma once

#include "sdk/clipcontext.h"
#include "sdk/comobject.h"

#include <atomic>
#include <memory>

namespace standin
{

// The result a job reports for work that threw, to be called in a catch block: E_OUTOFMEMORY when memory ran
// out, E_FAIL for anything else (a thread or a file the system would not give).
HRESULT failureOfCurrentException() noexcept;

// work()'s result, or the failure of what it threw: a job's work never lets an exception reach its thread.
template <typename Work> HRESULT guarded(Work&& work) noexcept
{
    try {
        return work();
    } catch (...) {
        return failureOfCurrentException();
    }
}

class Job : public ComObject<IBlackmagicRawJob>
{
public:
    explicit Job(std::shared_ptr<ClipContext> context);

    // Queues run() on the codec's runner; the job holds a reference of its own until run() has returned.
    // A job runs once: a second Submit fails with E_FAIL. E_OUTOFMEMORY when it cannot be queued; it may then
    // be submitted again.
    HRESULT Submit() override;
    // Marks the job aborted; run() sees it and reports E_ABORT instead of doing its work.
    HRESULT Abort() override;
    HRESULT SetUserData(void* userData) override;
    HRESULT GetUserData(void** userData) override;

protected:
    ~Job() override = default;

    // The job's work, on a worker thread; it reports through callback() and must not throw: what may throw
    // runs in guarded(), so a failure reaches the callback as a result.
    virtual void run() = 0;

    bool aborted() const { return abortRequested.load(); }
    void* userData() const { return data.load(); }
    const std::shared_ptr<ClipContext>& context() const { return clip; }
    ComPtr<IBlackmagicRawCallback> callback() const { return clip->callback(); }

private:
    std::shared_ptr<ClipContext> clip;
    std::atomic<bool> submitted{false};
    std::atomic<bool> abortRequested{false};
    std::atomic<void*> data{nullptr};
};

} // namespace standin
