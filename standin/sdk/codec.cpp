// The codec: opening clips, the callback, flushing, configuration and tone curve defaults.
#include "sdk/codec.h"

#include "sdk/cfstrings.h"
#include "sdk/clip.h"
#include "sdk/cudasimulation.h"
#include "sdk/pipelinedevice.h"
#include "sdk/resourcemanager.h"
#include "sdk/tonecurve.h"

namespace standin
{

namespace
{

// The CPU pipeline is accepted unconditionally. For CUDA the optional is tested for presence, not
// content, so a variable that is set but empty still counts as a device. The environment is read
// anew each time, so the answer can change while a codec lives.
bool pipelineSupported(BlackmagicRawPipeline pipeline)
{
    return pipeline == blackmagicRawPipelineCPU || (pipeline == blackmagicRawPipelineCUDA && cudaDeviceName());
}

} // namespace

Codec::Codec() : ComObject("Codec"), state(std::make_shared<CodecState>())
{
    state->runner.setThreads(kDefaultThreads);
}

HRESULT Codec::OpenClip(CFStringRef fileName, IBlackmagicRawClip** clip)
{
    CallTrace call("Codec", id(), "OpenClip");
    const QString path = fromCFString(fileName);
    call.arg("path", path);
    // A fault's code is returned before the arguments are checked or an output is written. The
    // code may be a success, and then the caller gets that success with *clip untouched.
    if (auto code = call.fault())
        return call.done(*code);
    if (!fileName || !clip)
        return call.done(E_POINTER);
    QString error;
    const HRESULT result = openClip(state, path, clip, &error);
    // Negative codes are the failures. The text goes only to the trace, since the caller receives
    // nothing but the code.
    if (result < 0)
        call.arg("error", error);
    return call.done(result);
}

HRESULT Codec::SetCallback(IBlackmagicRawCallback* callback)
{
    CallTrace call("Codec", id(), "SetCallback");
    // Null is not refused: it goes on to the state, and DecodeJob tests its callback before each
    // use.
    call.arg("callback", callback != nullptr);
    if (auto code = call.fault())
        return call.done(*code);
    state->setCallback(callback);
    return call.done(S_OK);
}

HRESULT Codec::FlushJobs()
{
    CallTrace call("Codec", id(), "FlushJobs");
    // A failing flush still waits for the jobs, so the caller's next call never races the ones in flight.
    const bool flushed = state->runner.flush();
    // Asked only after the flush, unlike in the other methods, and its code then takes the place
    // of the flush's own result.
    if (auto code = call.fault())
        return call.done(*code);
    return call.done(flushed ? S_OK : E_FAIL);
}

HRESULT Codec::SetPipeline(BlackmagicRawPipeline pipeline, void*, void*)
{
    // The traced name follows the interface, not the class: "Configuration" with the codec's own
    // id. Faults are named by the same pair, as in "Configuration.SetPipeline", so a rename here
    // must be matched in faultablecalls.cpp.
    CallTrace call("Configuration", id(), "SetPipeline");
    call.fourCC("pipeline", pipeline);
    if (auto code = call.fault())
        return call.done(*code);
    if (!pipelineSupported(pipeline))
        return call.done(E_FAIL);
    state->setPipeline(pipeline);
    return call.done(S_OK);
}

HRESULT Codec::GetPipeline(BlackmagicRawPipeline* pipeline, void** pipelineContextOut, void** pipelineCommandQueueOut)
{
    CallTrace call("Configuration", id(), "GetPipeline");
    if (auto code = call.fault())
        return call.done(*code);
    // Only this pointer is required; the context and queue outputs may each be null.
    if (!pipeline)
        return call.done(E_POINTER);
    *pipeline = state->pipeline();
    // The simulated device needs no context or queue.
    if (pipelineContextOut)
        *pipelineContextOut = nullptr;
    if (pipelineCommandQueueOut)
        *pipelineCommandQueueOut = nullptr;
    return call.done(S_OK);
}

// An unsupported pipeline is an answer here, not an error: S_OK with false. SetPipeline turns the
// same answer into E_FAIL.
HRESULT Codec::IsPipelineSupported(BlackmagicRawPipeline pipeline, bool* pipelineSupportedOut)
{
    CallTrace call("Configuration", id(), "IsPipelineSupported");
    call.fourCC("pipeline", pipeline);
    if (auto code = call.fault())
        return call.done(*code);
    if (!pipelineSupportedOut)
        return call.done(E_POINTER);
    *pipelineSupportedOut = pipelineSupported(pipeline);
    call.arg("supported", *pipelineSupportedOut);
    return call.done(S_OK);
}

HRESULT Codec::SetCPUThreads(uint32_t threadCount)
{
    CallTrace call("Configuration", id(), "SetCPUThreads");
    call.arg("threads", double(threadCount));
    if (auto code = call.fault())
        return call.done(*code);
    // 0 and 513 are refused, 1 and 512 pass. On refusal the runner keeps its earlier count.
    if (threadCount < 1 || threadCount > kMaxThreads)
        return call.done(E_INVALIDARG);
    state->runner.setThreads(threadCount);
    return call.done(S_OK);
}

HRESULT Codec::GetCPUThreads(uint32_t* threadCount)
{
    CallTrace call("Configuration", id(), "GetCPUThreads");
    if (auto code = call.fault())
        return call.done(*code);
    if (!threadCount)
        return call.done(E_POINTER);
    *threadCount = state->threads();
    return call.done(S_OK);
}

HRESULT Codec::SetFromDevice(IBlackmagicRawPipelineDevice* pipelineDevice)
{
    CallTrace call("Configuration", id(), "SetFromDevice");
    if (auto code = call.fault())
        return call.done(*code);
    if (!pipelineDevice)
        return call.done(E_POINTER);
    // Only the simulated device exists, and only while the simulation is on.
    if (!dynamic_cast<PipelineDevice*>(pipelineDevice) || !pipelineSupported(blackmagicRawPipelineCUDA))
        return call.done(E_INVALIDARG);
    // Nothing of the device object is kept, so the effect is that of SetPipeline with the CUDA
    // pipeline.
    state->setPipeline(blackmagicRawPipelineCUDA);
    return call.done(S_OK);
}

// The new manager starts with one reference, which passes to the caller, who must release it.
HRESULT Codec::GetResourceManager(IBlackmagicRawResourceManager** resourceManager)
{
    CallTrace call("ConfigurationEx", id(), "GetResourceManager");
    if (auto code = call.fault())
        return call.done(*code);
    if (!resourceManager)
        return call.done(E_POINTER);
    *resourceManager = new ResourceManager;
    return call.done(S_OK);
}

HRESULT Codec::GetToneCurve(CFStringRef cameraType, CFStringRef gamma, uint16_t gen, float* contrast, float* saturation,
                            float* midpoint, float* highlights, float* shadows, float* blackLevel, float* whiteLevel,
                            uint16_t* videoBlackLevel)
{
    CallTrace call("ToneCurve", id(), "GetToneCurve");
    const QString camera = fromCFString(cameraType);
    const QString gammaName = fromCFString(gamma);
    call.arg("camera", camera).arg("gamma", gammaName).arg("generation", int(gen));
    if (auto code = call.fault())
        return call.done(*code);
    // All eight outputs are checked before the first is written, so E_POINTER never leaves a
    // partly filled set.
    if (!contrast || !saturation || !midpoint || !highlights || !shadows || !blackLevel || !whiteLevel ||
        !videoBlackLevel)
        return call.done(E_POINTER);
    // The same lookup gives developLook its neutral values; there the last argument comes from the
    // clip description, here from the codec's state for the camera.
    const ToneCurveValues values = toneCurveDefaults(camera, gammaName, gen, state->toneCurveDefaultsFor(camera));
    *contrast = values.contrast;
    *saturation = values.saturation;
    *midpoint = values.midpoint;
    *highlights = values.highlights;
    *shadows = values.shadows;
    *blackLevel = values.blackLevel;
    *whiteLevel = values.whiteLevel;
    *videoBlackLevel = values.videoBlackLevel;
    return call.done(S_OK);
}

} // namespace standin
