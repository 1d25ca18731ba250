// The factory: makes codecs and the device iterator of the simulated CUDA pipeline.
#pragma once

#include "sdk/comobject.h"

namespace standin
{

class Factory final : public ComObject<IBlackmagicRawFactory>
{
public:
    Factory() : ComObject("Factory") {}

    HRESULT CreateCodec(IBlackmagicRaw** codec) override;
    // Only 'cuda' with interop 'none', and only while BRAW_STANDIN_CUDA is set; otherwise E_FAIL.
    HRESULT CreatePipelineDeviceIterator(BlackmagicRawPipeline pipeline, BlackmagicRawInterop interop,
                                         IBlackmagicRawPipelineDeviceIterator** deviceIterator) override;
};

} // namespace standin
