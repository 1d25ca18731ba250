// The simulated CUDA device and its iterator.
#include "sdk/pipelinedevice.h"

#include "sdk/cfstrings.h"
#include "sdk/faults.h"

namespace standin
{

// Presents one simulated CUDA device through an iterator that starts on it. CreateDevice hands out
// a new PipelineDevice carrying the iterator's name until Next has been called, and fails
// afterwards. Both classes check for a fault first and for a null output pointer next, so a
// refused call leaves the output untouched.
HRESULT PipelineDeviceIterator::Next()
{
    CallTrace call(name(), id(), "Next");
    if (auto code = call.fault())
        return call.done(*code);
    // The flag is never cleared, so there is no way back to the device, and repeated calls give
    // the same answer.
    pastEnd = true;
    return call.done(S_FALSE);
}

HRESULT PipelineDeviceIterator::GetPipeline(BlackmagicRawPipeline* pipeline)
{
    CallTrace call(name(), id(), "GetPipeline");
    if (auto code = call.fault())
        return call.done(*code);
    // The position is not consulted: the pipeline is still reported after Next.
    if (!pipeline)
        return call.done(E_POINTER);
    *pipeline = blackmagicRawPipelineCUDA;
    return call.done(S_OK);
}

HRESULT PipelineDeviceIterator::CreateDevice(IBlackmagicRawPipelineDevice** pipelineDevice)
{
    CallTrace call(name(), id(), "CreateDevice");
    if (auto code = call.fault())
        return call.done(*code);
    if (!pipelineDevice)
        return call.done(E_POINTER);
    if (pastEnd)
        return call.done(E_FAIL);
    *pipelineDevice = faults().shape("noDevice").toBool() ? nullptr : new PipelineDevice(deviceName);
    // S_OK does not promise a device: with the noDevice shape set the output is null, and callers
    // must check it.
    return call.done(S_OK);
}

HRESULT PipelineDevice::GetName(CFStringRef* nameOut)
{
    CallTrace call(name(), id(), "GetName");
    if (auto code = call.fault())
        return call.done(*code);
    if (!nameOut)
        return call.done(E_POINTER);
    *nameOut = deviceName.isEmpty() ? nullptr : makeCFString(deviceName);
    return call.done(S_OK);
}

HRESULT PipelineDevice::GetPipeline(BlackmagicRawPipeline* pipeline)
{
    CallTrace call(name(), id(), "GetPipeline");
    if (auto code = call.fault())
        return call.done(*code);
    if (!pipeline)
        return call.done(E_POINTER);
    *pipeline = blackmagicRawPipelineCUDA;
    return call.done(S_OK);
}

} // namespace standin
