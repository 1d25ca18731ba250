// Codec creation and the simulated device iterator.
#include "sdk/factory.h"

#include "sdk/codec.h"
#include "sdk/cudasimulation.h"
#include "sdk/faults.h"
#include "sdk/pipelinedevice.h"

namespace standin
{

// Each call makes a separate codec with its own state, callback and threads; its one reference
// belongs to the caller.
HRESULT Factory::CreateCodec(IBlackmagicRaw** codec)
{
    CallTrace call(name(), id(), "CreateCodec");
    if (auto code = call.fault())
        return call.done(*code);
    if (!codec)
        return call.done(E_POINTER);
    *codec = new Codec;
    return call.done(S_OK);
}

HRESULT Factory::CreatePipelineDeviceIterator(BlackmagicRawPipeline pipeline, BlackmagicRawInterop interop,
                                              IBlackmagicRawPipelineDeviceIterator** deviceIterator)
{
    CallTrace call(name(), id(), "CreatePipelineDeviceIterator");
    call.fourCC("pipeline", pipeline).fourCC("interop", interop);
    if (auto code = call.fault())
        return call.done(*code);
    if (!deviceIterator)
        return call.done(E_POINTER);
    // Read once, so the check and the iterator's name come from the same reading.
    const std::optional<QString> device = cudaDeviceName();
    // An empty device name passes, since only its presence is tested.
    if (pipeline != blackmagicRawPipelineCUDA || interop != blackmagicRawInteropNone || !device)
        return call.done(E_FAIL);
    // Unlike a fault answering success, which returns before the output is touched, this shape
    // stores a null iterator with S_OK.
    if (faults().shape("noDeviceIterator").toBool()) {
        *deviceIterator = nullptr;
        return call.done(S_OK);
    }
    *deviceIterator = new PipelineDeviceIterator(*device);
    return call.done(S_OK);
}

} // namespace standin
