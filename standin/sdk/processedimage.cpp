// Processed images in host or simulated device memory, sized as the shapes ask.
#include "sdk/processedimage.h"

#include "develop/mosaicpool.h"
#include "sdk/devicememory.h"
#include "sdk/faults.h"

#include <algorithm>
#include <cstring>

namespace standin
{

namespace
{

// Stand-ins for the device's context and command queue: never dereferenced, only handed to CopyResource.
int deviceContext, deviceQueue;

// A shape that is not a number leaves the actual size. A number is held to 0..1048576, so -5 gives
// 0 and 2000000 gives 1048576.
uint32_t shapedSize(const char* name, uint32_t actual)
{
    const QJsonValue shaped = faults().shape(name);
    return shaped.isDouble() ? uint32_t(std::clamp<int64_t>(shaped.toInteger(), 0, 1 << 20)) : actual;
}

// The pixels in a buffer of the reported size, copied into its top left.
std::unique_ptr<PooledMosaic> reshaped(std::unique_ptr<PooledMosaic> pixels, uint32_t width, uint32_t height,
                                       uint32_t toWidth, uint32_t toHeight)
{
    // The usual case: the same buffer goes back without a copy.
    if (toWidth == width && toHeight == height)
        return pixels;
    // Counts 16-bit values, four to a pixel. At least one pixel is allocated, so a reported size
    // of 0 x 1080 still gets a buffer of 4 values.
    const size_t values = std::max<size_t>(1, size_t(toWidth) * toHeight) * 4;
    auto shaped = std::make_unique<PooledMosaic>(values);
    // Two bytes per value. Whatever lies outside the copied rectangle is not written again, so it
    // has to be cleared here.
    std::memset(shaped->data(), 0, values * 2);
    // Only the overlap is copied. Going from 6 x 4 to 8 x 2 copies 2 rows of 6 pixels (48 bytes
    // each), stepping 24 values in the source and 32 in the target; one stride for both would
    // shear the picture.
    const uint32_t rows = std::min(height, toHeight), columns = std::min(width, toWidth);
    for (uint32_t y = 0; y < rows; ++y)
        std::memcpy(shaped->data() + size_t(y) * toWidth * 4, pixels->data() + size_t(y) * width * 4,
                    size_t(columns) * 8);
    return shaped;
}

} // namespace

ProcessedImage::ProcessedImage(uint32_t width, uint32_t height, bool onDevice)
    : ComObject("ProcessedImage"), width(width), height(height), onDevice(onDevice)
{
}

// Defined here because the header only forward-declares PooledMosaic and DeviceBuffer, and
// unique_ptr needs the complete types to delete them.
ProcessedImage::~ProcessedImage() = default;

// Settles the reported size, reshapes the pixels to it, then either keeps them as the host buffer
// or copies them into a new device buffer. Exactly one of host and device is set on the returned
// image.
ComPtr<ProcessedImage> ProcessedImage::make(std::unique_ptr<PooledMosaic> pixels, uint32_t width, uint32_t height,
                                            bool onDevice)
{
    const uint32_t shownWidth = shapedSize("processedImageWidth", width);
    const uint32_t shownHeight = shapedSize("processedImageHeight", height);
    pixels = reshaped(std::move(pixels), width, height, shownWidth, shownHeight);
    auto image = ComPtr<ProcessedImage>::adopt(new ProcessedImage(shownWidth, shownHeight, onDevice));
    // Eight bytes per pixel, so 1920 x 1080 gives 16588800. The product is widened first because
    // two sides at the 1048576 limit need 2^43 bytes.
    const uint64_t bytes = uint64_t(shownWidth) * shownHeight * 8;
    if (!onDevice) {
        image->reportedBytes = bytes;
        image->host = std::move(pixels);
        return image;
    }
    const QJsonValue extra = faults().shape("deviceBufferExtra");
    // Signed arithmetic, since the extra may be negative and shrink the reported size; the next
    // line stops it at 0.
    const int64_t reported = int64_t(bytes) + (extra.isDouble() ? extra.toInteger() : 0);
    image->reportedBytes = uint64_t(std::max<int64_t>(0, reported));
    // Takes the larger of the two sizes. With an extra of -100 the report shrinks but the buffer
    // still holds all pixels, so the write below fits; with +64 the buffer grows along with the
    // report.
    image->device = std::make_unique<DeviceBuffer>(size_t(std::max(bytes, image->reportedBytes)));
    // The device buffer has its own copy, so the host pixels are released when this function
    // returns.
    DeviceBuffer::write(image->device->handle(), pixels->data(), size_t(bytes));
    return image;
}

// The lock covers the two pointers, not the memory behind them: an address that GetResource gave
// out earlier must not be used after this.
void ProcessedImage::expire()
{
    std::lock_guard<std::mutex> guard(lock);
    host.reset();
    device.reset();
}

// The size is const and may be the shaped one. It needs no lock and is still answered after
// expire().
HRESULT ProcessedImage::GetWidth(uint32_t* out)
{
    CallTrace call(name(), id(), "GetWidth");
    if (auto code = call.fault())
        return call.done(*code);
    if (!out)
        return call.done(E_POINTER);
    *out = width;
    call.arg("width", double(width));
    return call.done(S_OK);
}

HRESULT ProcessedImage::GetHeight(uint32_t* out)
{
    CallTrace call(name(), id(), "GetHeight");
    if (auto code = call.fault())
        return call.done(*code);
    if (!out)
        return call.done(E_POINTER);
    *out = height;
    call.arg("height", double(height));
    return call.done(S_OK);
}

HRESULT ProcessedImage::GetResource(void** resource)
{
    CallTrace call(name(), id(), "GetResource");
    if (auto code = call.fault())
        return call.done(*code);
    if (!resource)
        return call.done(E_POINTER);
    // The test and the read must happen under one lock, or expire() could free the buffer between
    // them.
    std::lock_guard<std::mutex> guard(lock);
    if (!host && !device)
        return call.done(E_FAIL); // past ProcessComplete
    *resource = host ? static_cast<void*>(host->data()) : device->handle();
    return call.done(S_OK);
}

// Answers from onDevice rather than from the buffers, so the type stays the same after expire().
HRESULT ProcessedImage::GetResourceType(BlackmagicRawResourceType* type)
{
    CallTrace call(name(), id(), "GetResourceType");
    if (auto code = call.fault())
        return call.done(*code);
    if (!type)
        return call.done(E_POINTER);
    *type = onDevice ? blackmagicRawResourceTypeBufferCUDA : blackmagicRawResourceTypeBufferCPU;
    call.fourCC("type", *type);
    return call.done(S_OK);
}

HRESULT ProcessedImage::GetResourceFormat(BlackmagicRawResourceFormat* format)
{
    CallTrace call(name(), id(), "GetResourceFormat");
    if (auto code = call.fault())
        return call.done(*code);
    if (!format)
        return call.done(E_POINTER);
    *format = blackmagicRawResourceFormatRGBAU16;
    call.fourCC("format", *format);
    return call.done(S_OK);
}

HRESULT ProcessedImage::GetResourceSizeBytes(uint32_t* sizeBytes)
{
    CallTrace call(name(), id(), "GetResourceSizeBytes");
    if (auto code = call.fault())
        return call.done(*code);
    if (!sizeBytes)
        return call.done(E_POINTER);
    // 32768 x 16384 pixels make exactly 2^32 bytes, one more than fits; a plain cast would report
    // 0.
    if (reportedBytes > UINT32_MAX)
        return call.done(E_FAIL); // does not fit the answer
    *sizeBytes = uint32_t(reportedBytes);
    call.arg("sizeBytes", double(reportedBytes));
    return call.done(S_OK);
}

HRESULT ProcessedImage::GetResourceContextAndCommandQueue(void** context, void** commandQueue)
{
    CallTrace call(name(), id(), "GetResourceContextAndCommandQueue");
    if (auto code = call.fault())
        return call.done(*code);
    if (!context || !commandQueue)
        return call.done(E_POINTER);
    // Host memory has no device context.
    *context = onDevice ? &deviceContext : nullptr;
    *commandQueue = onDevice ? &deviceQueue : nullptr;
    return call.done(S_OK);
}

} // namespace standin
