// The base of the stand-in's jobs: Submit queues the work on the codec's runner, Abort, user data.
#pragma once

#include "clipcontext.h"
#include "comobject.h"

#include <atomic>
#include <memory>

namespace standin
{

class Job : public ComObject<IBlackmagicRawJob>
{
public:
    explicit Job(std::shared_ptr<ClipContext> context);

    // Queues run() on the codec's runner; the job holds a reference of its own until run() has returned.
    // A job runs once: a second Submit fails with E_FAIL.
    HRESULT Submit() override;
    // Marks the job aborted; run() sees it and reports E_ABORT instead of doing its work.
    HRESULT Abort() override;
    HRESULT SetUserData(void* userData) override;
    HRESULT GetUserData(void** userData) override;

protected:
    ~Job() override = default;

    // The job's work, on a worker thread; it reports through callback() and must not throw.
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
