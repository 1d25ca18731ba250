// Developing a frame on the codec's worker threads and handing out the processed image.
#include "sdk/decodejob.h"

#include "clip/clipformat.h"
#include "develop/mosaicpool.h"
#include "sdk/faults.h"
#include "sdk/job.h"
#include "sdk/processedimage.h"

namespace standin
{

namespace
{

class DecodeJob final : public Job
{
public:
    DecodeJob(std::shared_ptr<ClipContext> clip, DecodeRequest request)
        : Job(std::move(clip)), request(std::move(request))
    {
    }

private:
    void run() override
    {
        // Held for the whole run, so both notifications go to the same object. Without a callback
        // the frame is still developed.
        const ComPtr<IBlackmagicRawCallback> target = callback();
        uint32_t width = 0, height = 0;
        scaledSize(context()->file->width(), context()->file->height(), request.scale, &width, &height);
        std::unique_ptr<PooledMosaic> pixels;
        HRESULT result = guarded([&] { return decode(width, height, &pixels); });
        if (target)
            target->DecodeComplete(this, result);
        // A job that ends without ever handing out an image, whatever its result said.
        if (faults().shape("skipProcessComplete").toBool())
            return;
        ComPtr<ProcessedImage> image;
        // A failed decode skips this block, and its code reaches ProcessComplete with a null
        // image. A fault's code replaces the result before an image is made, so even a success
        // code then comes without one.
        if (result >= 0) {
            if (auto code = faults().fail("Job.ProcessComplete"))
                result = *code;
            else if (pixels) // none after a decode fault that answered success: success without an image
                result = guarded([&] {
                    image = ProcessedImage::make(std::move(pixels), width, height, context()->onDevice());
                    return S_OK;
                });
        }
        if (target)
            target->ProcessComplete(this, result, image.get());
        // Must follow ProcessComplete, which may still read the image's buffer. A callback that
        // keeps a reference keeps the object, not a valid buffer.
        if (image)
            image->expire();
    }

    // Abort is looked at once, before the work starts, so a later one does not stop the
    // development. A fault returns before the buffer is allocated, leaving pixels null. The buffer
    // has four elements per pixel, counted in size_t: 1920 by 1080 gives 8294400.
    HRESULT decode(uint32_t width, uint32_t height, std::unique_ptr<PooledMosaic>* pixels)
    {
        if (aborted())
            return E_ABORT;
        if (auto code = faults().fail("Job.DecodeComplete"))
            return *code;
        *pixels = std::make_unique<PooledMosaic>(size_t(width) * height * 4);
        const int threads = int(std::max(1u, context()->threads()));
        const bool developed = developFrame(*context()->file, request.frameIndex, request.scale, request.look,
                                            request.levels, threads, (*pixels)->data());
        return developed ? S_OK : E_FAIL;
    }

    const DecodeRequest request;
};

} // namespace

// Only builds the job; the pixel buffer is not allocated until it runs.
HRESULT createDecodeJob(std::shared_ptr<ClipContext> clip, DecodeRequest request, IBlackmagicRawJob** job)
{
    *job = new DecodeJob(std::move(clip), std::move(request));
    return S_OK;
}

} // namespace standin
