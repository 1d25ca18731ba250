// Submitting, aborting and tagging jobs.
#include "sdk/job.h"

#include <new>

namespace standin
{

// Lets a job run at most once on the clip's runner and turns exceptions into result codes. Submit
// claims the job through an atomic flag, writes its trace line and queues run() with a reference
// that keeps the job alive. Abort raises a flag that run() has to read, so it removes nothing from
// the queue. Each entry point asks its CallTrace for a fault first, and a faulted call changes no
// state.
HRESULT failureOfCurrentException() noexcept
{
    try {
        throw;
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    } catch (...) {
        return E_FAIL;
    }
}

Job::Job(std::shared_ptr<ClipContext> context) : ComObject("Job"), clip(std::move(context)) {}

HRESULT Job::Submit()
{
    CallTrace call(name(), id(), "Submit");
    if (auto code = call.fault())
        return call.done(*code);
    // exchange tests and sets in one step, so of two threads submitting together just one sees
    // false and queues the job.
    if (submitted.exchange(true))
        return call.done(E_FAIL);
    // The line goes first, so the trace shows the submission before anything the job does.
    call.done(S_OK);
    try {
        ComPtr<Job> self = ComPtr<Job>::retain(this);
        clip->runner().submit([self] { self->run(); });
    } catch (const std::bad_alloc&) {
        // Nothing was queued when this was thrown, so the flag must drop or every later Submit
        // would get E_FAIL.
        submitted = false;
        return E_OUTOFMEMORY;
    }
    return S_OK;
}

HRESULT Job::Abort()
{
    CallTrace call(name(), id(), "Abort");
    if (auto code = call.fault())
        return call.done(*code);
    abortRequested = true;
    return call.done(S_OK);
}

HRESULT Job::SetUserData(void* userData)
{
    CallTrace call(name(), id(), "SetUserData");
    if (auto code = call.fault())
        return call.done(*code);
    data = userData;
    return call.done(S_OK);
}

HRESULT Job::GetUserData(void** userData)
{
    CallTrace call(name(), id(), "GetUserData");
    if (auto code = call.fault())
        return call.done(*code);
    if (!userData)
        return call.done(E_POINTER);
    *userData = data.load();
    return call.done(S_OK);
}

} // namespace standin
