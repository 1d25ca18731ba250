// The resource manager: synchronous copies between host buffers and simulated device memory.
#pragma once

#include "sdk/comobject.h"

namespace standin
{

class ResourceManager final : public ComObject<IBlackmagicRawResourceManager>
{
public:
    ResourceManager() : ComObject("ResourceManager") {}

    // Copies sizeBytes between 'cpub' host memory and 'cuda' device buffers, always before it returns (also when
    // asked for an asynchronous copy). A device side must be a live device buffer at least sizeBytes large:
    // E_INVALIDARG otherwise, and for any other resource type. Null resources are E_POINTER.
    HRESULT CopyResource(void* context, void* commandQueue, void* sourceResource,
                         BlackmagicRawResourceType sourceResourceType, void* destinationResource,
                         BlackmagicRawResourceType destinationResourceType, uint32_t sizeBytes,
                         bool copyAsync) override;
};

} // namespace standin
