// Copies between host memory and simulated device memory.
#include "sdk/resourcemanager.h"

#include "sdk/devicememory.h"

#include <cstring>
#include <vector>

namespace standin
{

namespace
{

// Copies bytes between host and simulated device buffers, finishing before the call returns.
// CopyResource traces its arguments, rejects nulls and then unknown types, and leaves the route to
// copy(), which goes by the two resource types. Device sides pass through DeviceBuffer, whose
// refusal becomes E_INVALIDARG.
bool knownType(BlackmagicRawResourceType type)
{
    return type == blackmagicRawResourceTypeBufferCPU || type == blackmagicRawResourceTypeBufferCUDA;
}

HRESULT copy(void* source, BlackmagicRawResourceType sourceType, void* destination,
             BlackmagicRawResourceType destinationType, uint32_t bytes)
{
    const bool fromDevice = sourceType == blackmagicRawResourceTypeBufferCUDA;
    const bool toDevice = destinationType == blackmagicRawResourceTypeBufferCUDA;
    if (!fromDevice && !toDevice) {
        // memmove, so overlapping host ranges are copied correctly.
        std::memmove(destination, source, bytes);
        return S_OK;
    }
    if (fromDevice && !toDevice)
        return DeviceBuffer::read(source, destination, bytes) ? S_OK : E_INVALIDARG;
    // The destination must be a device here, as both routes to the host have been dealt with.
    if (!fromDevice)
        return DeviceBuffer::write(destination, source, bytes) ? S_OK : E_INVALIDARG;
    // Device to device goes through the host, as two checked copies.
    std::vector<uint8_t> staging(bytes);
    // A refused source ends the copy before the destination is touched.
    if (!DeviceBuffer::read(source, staging.data(), bytes))
        return E_INVALIDARG;
    return DeviceBuffer::write(destination, staging.data(), bytes) ? S_OK : E_INVALIDARG;
}

} // namespace

HRESULT ResourceManager::CopyResource(void*, void*, void* sourceResource, BlackmagicRawResourceType sourceResourceType,
                                      void* destinationResource, BlackmagicRawResourceType destinationResourceType,
                                      uint32_t sizeBytes, bool copyAsync)
{
    CallTrace call(name(), id(), "CopyResource");
    // Recorded before the fault check, so the trace line shows the arguments even when the call is
    // refused. The context, queue and resource pointers are left out, and copyAsync has no effect
    // beyond this line.
    call.fourCC("sourceType", sourceResourceType)
        .fourCC("destinationType", destinationResourceType)
        .arg("sizeBytes", double(sizeBytes))
        .arg("async", copyAsync);
    if (auto code = call.fault())
        return call.done(*code);
    if (!sourceResource || !destinationResource)
        return call.done(E_POINTER);
    if (!knownType(sourceResourceType) || !knownType(destinationResourceType))
        return call.done(E_INVALIDARG);
    return call.done(copy(sourceResource, sourceResourceType, destinationResource, destinationResourceType, sizeBytes));
}

} // namespace standin
