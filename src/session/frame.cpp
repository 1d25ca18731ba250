// Frame decoding: the read job, the decode job it starts, the copy out of the processed image, the scaling.
#include "session/conversions.h"
#include "session/decodescale.h"
#include "session/framecopy.h"
#include "session/framescale.h"
#include "session/metadata.h"
#include "session/session.h"
#include "session/sessionmessages.h"

#include <algorithm>
#include <memory>
#include <stdexcept>

namespace
{

// Larger sides are taken for a broken answer rather than a picture.
constexpr uint32_t kMaxImageSide = 32768;
// Device buffers may be padded beyond the pixels; more than this is taken for a wrong size.
constexpr uint64_t kDeviceSizeSlack = 16777216;
constexpr int kBytesPerPixel = 8;

// The frame's metadata entries; false when the frame has no iterator to give.
bool readFrameMetadata(IBlackmagicRawFrame* frame, QJsonObject* entries)
{
    SdkRef<IBlackmagicRawMetadataIterator> iterator;
    if (frame->GetMetadataIterator(iterator.out()) < 0 || !iterator)
        return false;
    *entries = metadataObject(iterator.get());
    return true;
}

// Where the copy out of the processed image goes, and what it found.
struct FrameTarget {
    QImage* image;
    QImage* spare;
    bool* opaque;
};

// Pixels the SDK left in device memory, copied to the host by the resource manager first. The host buffer is
// cleared before the copy: a copy that reports success is all the program can know, and one that wrote less
// than it said must leave zeros, never an earlier frame or the heap's own bytes, in the frame the editor gets.
HRESULT copyFromDevice(IBlackmagicRawProcessedImage* processed, IBlackmagicRawResourceManager* manager, void* resource,
                       BlackmagicRawResourceType type, uint32_t width, uint32_t height, const FrameTarget& target)
{
    void* context = nullptr;
    void* queue = nullptr;
    uint32_t size = 0;
    if (processed->GetResourceContextAndCommandQueue(&context, &queue) < 0 ||
        processed->GetResourceSizeBytes(&size) < 0)
        return E_FAIL;
    const uint64_t expected = uint64_t(width) * height * kBytesPerPixel;
    if (size < expected || size > expected + kDeviceSizeSlack || !manager)
        return E_FAIL;
    std::unique_ptr<uchar[]> host(new uchar[size]);
    clearFrameBuffer(host.get(), size);
    const HRESULT copied = manager->CopyResource(context, queue, resource, type, host.get(),
                                                 blackmagicRawResourceTypeBufferCPU, size, false);
    if (copied < 0)
        return copied;
    *target.image = copyFramePixels(host.get(), width, height, std::move(*target.spare), target.opaque);
    return target.image->isNull() ? E_OUTOFMEMORY : S_OK; // Qt gives a null image when it finds no memory
}

// The processed image's pixels into the target image, in the spare's buffer when it fits; the SDK's code, or
// E_FAIL for a size or buffer that cannot be right. Nothing of the SDK's buffer is kept.
HRESULT copyProcessedImage(IBlackmagicRawProcessedImage* processed, IBlackmagicRawResourceManager* manager,
                           const FrameTarget& target)
{
    uint32_t width = 0;
    uint32_t height = 0;
    void* resource = nullptr;
    HRESULT result = processed->GetWidth(&width);
    if (result >= 0)
        result = processed->GetHeight(&height);
    if (result >= 0)
        result = processed->GetResource(&resource);
    if (result < 0)
        return result;
    if (width == 0 || height == 0 || width > kMaxImageSide || height > kMaxImageSide || !resource)
        return E_FAIL;
    BlackmagicRawResourceType type = 0;
    result = processed->GetResourceType(&type);
    if (result < 0)
        return result;
    if (type != blackmagicRawResourceTypeBufferCPU)
        return copyFromDevice(processed, manager, resource, type, width, height, target);
    *target.image = copyFramePixels(resource, width, height, std::move(*target.spare), target.opaque);
    return target.image->isNull() ? E_OUTOFMEMORY : S_OK;
}

// The frame's own attributes under the requested adjustments, then its decode job under the clip's look; the
// first failure's code. The cloned attributes and the decode job are released on return; the SDK holds its own
// reference to a submitted job.
HRESULT submitDecode(Session& session, IBlackmagicRawFrame* frame)
{
    SdkRef<IBlackmagicRawFrameProcessingAttributes> attributes;
    HRESULT result = frame->CloneFrameProcessingAttributes(attributes.out());
    if (result < 0)
        return result;
    if (!attributes)
        return E_POINTER;
    try {
        session.processAttributes(attributes.get());
    } catch (const std::exception&) {
        // Which control failed and why stays here: the frame fails as an invalid request.
        return E_INVALIDARG;
    }
    if ((result = frame->SetResourceFormat(blackmagicRawResourceFormatRGBAU16)) < 0)
        return result;
    if ((result = frame->SetResolutionScale(session.resolutionScale)) < 0)
        return result;
    SdkRef<IBlackmagicRawJob> decode;
    result = frame->CreateJobDecodeAndProcessFrame(session.clipAttributes.get(), attributes.get(), decode.out());
    if (result < 0)
        return result;
    if (!decode)
        return E_POINTER;
    return decode->Submit();
}

} // namespace

QImage Session::frame(int64_t index, int32_t maxSide)
{
    if (index < 0 || uint64_t(index) >= frameCount)
        throw std::runtime_error(sessionmessages::kFrameOutsideSource);
    resolutionScale = decodeScale(width, height, maxSide);
    // The larger of the last frame and the spare is kept when the caller has let go of the frame: the next decode
    // is most often of the same size.
    if (image.isDetached() && image.sizeInBytes() > spareFrame.sizeInBytes())
        spareFrame = std::move(image);
    image = QImage();
    frameOpaque = false;
    status = 0;
    {
        // The SDK keeps its own reference while the job runs.
        SdkRef<IBlackmagicRawJob> job;
        requireObject(clip->CreateJobReadFrame(uint64_t(index), job.out()), job, "Read frame");
        require(job->Submit(), "Submit frame");
    }
    // Returns once the read job, the decode job ReadComplete submits and all their callbacks are done.
    require(codec->FlushJobs(), "Flush frame");
    // A chain that failed anywhere leaves no frame, whatever a later callback of it stored.
    if (status < 0)
        image = QImage();
    require(status, "Decode frame");
    if (image.isNull())
        throw std::runtime_error(sessionmessages::kEmptyFrame);
    if (maxSide >= 1 && std::max(image.width(), image.height()) > maxSide) {
        QImage decoded = std::move(image);
        image = fitToMaxSide(decoded, maxSide, frameOpaque);
        spareFrame = std::move(decoded);
    }
    return image;
}

void Session::ReadComplete(IBlackmagicRawJob*, HRESULT result, IBlackmagicRawFrame* frame)
{
    if (result >= 0 && !frame)
        result = E_POINTER;
    try {
        if (result >= 0) {
            QJsonObject metadata;
            if (!info.contains(QLatin1String("frameMetadata")) && readFrameMetadata(frame, &metadata))
                info.insert(QLatin1String("frameMetadata"), metadata);
            result = submitDecode(*this, frame);
        }
    } catch (...) {
        result = E_FAIL;
    }
    if (result < 0)
        status = result;
}

void Session::DecodeComplete(IBlackmagicRawJob*, HRESULT result)
{
    if (result < 0)
        status = result;
}

// The copy's helper threads read the SDK's buffer and write rows of the new image only, and are done before
// the copy returns; image, spareFrame, frameOpaque and status are written here, on the SDK's thread, as the
// only writer while frame waits in the flush, and frame reads them once the flush has returned.
void Session::ProcessComplete(IBlackmagicRawJob*, HRESULT result, IBlackmagicRawProcessedImage* processedImage)
{
    if (result < 0) {
        status = result;
        return;
    }
    HRESULT copied = E_POINTER;
    try {
        if (processedImage)
            copied = copyProcessedImage(processedImage, resourceManager.get(), {&image, &spareFrame, &frameOpaque});
    } catch (...) {
        copied = E_FAIL;
    }
    if (copied < 0) {
        image = QImage();
        status = copied;
    }
}
