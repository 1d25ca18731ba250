// The stand-in's own decode of a frame, as the helper asks for it but with nothing done to the pixels after.
#include "bench/support/plaindecoder.h"

#include "session/conversions.h"
#include "session/decodescale.h"
#include "session/framecopy.h"

#include <algorithm>
#include <stdexcept>

// Decodes one frame at a time through a borrowed session while standing in as its codec's
// callback. decode submits a read job and waits in the flush; the read and decode callbacks are
// forwarded to the session, and ProcessComplete records the size and hands the pixels to the sink.
// Failures travel back through session_.status, which decode checks after the flush.
PlainDecoder::PlainDecoder(Session& session) : session_(session)
{
    require(session_.codec->SetCallback(this), "Set callback");
}

PlainDecoder::~PlainDecoder()
{
    // Outstanding jobs must finish first, or they would call back into an object that is gone.
    session_.codec->FlushJobs();
    session_.codec->SetCallback(&session_);
}

QSize PlainDecoder::decode(int64_t index, int32_t maxSide)
{
    session_.resolutionScale = decodeScale(session_.width, session_.height, maxSide);
    // Cleared before the submit, so that an earlier frame's failure or size cannot pass for this
    // one's.
    session_.status = 0;
    width_ = 0;
    height_ = 0;
    {
        SdkRef<IBlackmagicRawJob> job;
        require(session_.clip->CreateJobReadFrame(uint64_t(index), job.out()), "Read frame");
        require(job->Submit(), "Submit frame");
    }
    require(session_.codec->FlushJobs(), "Flush frame");
    require(session_.status, "Decode frame");
    if (width_ == 0 || height_ == 0)
        throw std::runtime_error("Empty BRAW frame");
    return QSize(int(width_), int(height_));
}

HRESULT PlainDecoder::QueryInterface(REFIID, LPVOID* ppv)
{
    if (ppv)
        *ppv = nullptr;
    return E_NOINTERFACE;
}

void PlainDecoder::ReadComplete(IBlackmagicRawJob* job, HRESULT result, IBlackmagicRawFrame* frame)
{
    session_.ReadComplete(job, result, frame);
}

void PlainDecoder::DecodeComplete(IBlackmagicRawJob* job, HRESULT result)
{
    session_.DecodeComplete(job, result);
}

void PlainDecoder::ProcessComplete(IBlackmagicRawJob*, HRESULT result, IBlackmagicRawProcessedImage* image)
{
    // The size is read even without a sink, as decode returns it; success without an image counts
    // as failure.
    if (result >= 0 && (!image || image->GetWidth(&width_) < 0 || image->GetHeight(&height_) < 0))
        result = E_FAIL;
    if (result >= 0 && sink_) {
        void* pixels = nullptr;
        BlackmagicRawResourceType type = 0;
        if (image->GetResourceType(&type) < 0 || type != blackmagicRawResourceTypeBufferCPU ||
            image->GetResource(&pixels) < 0 || !pixels)
            result = E_FAIL;
        else
            sink_(pixels, QSize(int(width_), int(height_)));
    }
    if (result < 0)
        session_.status = result;
}

QSize fittedSize(QSize decoded, int32_t maxSide)
{
    // A limit below 1 means none, and nothing is enlarged: with 1024, 4096x2160 becomes 1024x540.
    if (maxSide < 1 || std::max(decoded.width(), decoded.height()) <= maxSide)
        return decoded;
    return decoded.scaled(QSize(maxSide, maxSide), Qt::KeepAspectRatio);
}

void copyAsTheSessionDoes(const void* pixels, QSize decoded, QImage& held)
{
    bool opaque = false;
    held = copyFramePixels(pixels, uint32_t(decoded.width()), uint32_t(decoded.height()), std::move(held), &opaque);
}
