// The codec with its configuration, extended configuration and tone curve interfaces on one object.
#pragma once

#include "sdk/clipcontext.h"
#include "sdk/comobject.h"

#include <memory>

namespace standin
{

class Codec final : public ComObject<IBlackmagicRaw, IBlackmagicRawConfiguration, IBlackmagicRawConfigurationEx,
                                     IBlackmagicRawToneCurve>
{
public:
    Codec();

    // IBlackmagicRaw. OpenClip refuses a missing, truncated or foreign file with E_FAIL.
    HRESULT OpenClip(CFStringRef fileName, IBlackmagicRawClip** clip) override;
    HRESULT SetCallback(IBlackmagicRawCallback* callback) override;
    // E_FAIL at once on one of the codec's own threads, where waiting would wait for itself.
    HRESULT FlushJobs() override;

    // IBlackmagicRawConfiguration. 'cpub' always, 'cuda' while BRAW_STANDIN_CUDA is set.
    HRESULT SetPipeline(BlackmagicRawPipeline pipeline, void* pipelineContext, void* pipelineCommandQueue) override;
    HRESULT GetPipeline(BlackmagicRawPipeline* pipeline, void** pipelineContextOut,
                        void** pipelineCommandQueueOut) override;
    HRESULT IsPipelineSupported(BlackmagicRawPipeline pipeline, bool* pipelineSupported) override;
    // 1 to kMaxThreads threads; anything else is E_INVALIDARG.
    HRESULT SetCPUThreads(uint32_t threadCount) override;
    HRESULT GetCPUThreads(uint32_t* threadCount) override;
    HRESULT SetFromDevice(IBlackmagicRawPipelineDevice* pipelineDevice) override;

    // IBlackmagicRawConfigurationEx: a new resource manager each call.
    HRESULT GetResourceManager(IBlackmagicRawResourceManager** resourceManager) override;

    // IBlackmagicRawToneCurve.
    HRESULT GetToneCurve(CFStringRef cameraType, CFStringRef gamma, uint16_t gen, float* contrast, float* saturation,
                         float* midpoint, float* highlights, float* shadows, float* blackLevel, float* whiteLevel,
                         uint16_t* videoBlackLevel) override;

    static constexpr uint32_t kDefaultThreads = 4;
    static constexpr uint32_t kMaxThreads = 512;

private:
    ~Codec() override = default;

    std::shared_ptr<CodecState> state;
};

} // namespace standin
