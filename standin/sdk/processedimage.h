// A decoded and processed frame: 16-bit RGBA in host memory, or in simulated device memory on 'cuda'.
#pragma once

#include "sdk/comobject.h"

#include <cstdint>
#include <memory>
#include <mutex>

namespace standin
{

class DeviceBuffer;
class PooledMosaic;

class ProcessedImage final : public ComObject<IBlackmagicRawProcessedImage>
{
public:
    // Takes the developed pixels (width x height x 4 values). The shapes processedImageWidth and
    // processedImageHeight change the size it reports, and the buffer is made that size (the pixels copied
    // into its top left); on the device deviceBufferExtra is added to the size it reports, and the device
    // buffer is large enough for that size.
    static ComPtr<ProcessedImage> make(std::unique_ptr<PooledMosaic> pixels, uint32_t width, uint32_t height,
                                       bool onDevice);

    HRESULT GetWidth(uint32_t* width) override;
    HRESULT GetHeight(uint32_t* height) override;
    HRESULT GetResource(void** resource) override;
    HRESULT GetResourceType(BlackmagicRawResourceType* type) override;
    HRESULT GetResourceFormat(BlackmagicRawResourceFormat* format) override;
    HRESULT GetResourceSizeBytes(uint32_t* sizeBytes) override;
    HRESULT GetResourceContextAndCommandQueue(void** context, void** commandQueue) override;

    // Ends the buffer's life once ProcessComplete has returned: the memory goes back, and GetResource fails
    // from then on, also for a caller that kept a reference.
    void expire();

private:
    ProcessedImage(uint32_t width, uint32_t height, bool onDevice);
    ~ProcessedImage() override;

    const uint32_t width, height;
    const bool onDevice;
    uint64_t reportedBytes = 0;
    std::mutex lock;
    std::unique_ptr<PooledMosaic> host;   // on the CPU
    std::unique_ptr<DeviceBuffer> device; // on the device
};

} // namespace standin
