// The stand-in's own decode of a frame, as the helper asks for it but with nothing done to the pixels after.
#pragma once

#include "session/session.h"
#include "tests/standin/support/quietcallback.h"

#include <QImage>
#include <QSize>

#include <cstdint>
#include <functional>

// Takes the place of the session's callback object while it lives. The read job and the decode job it starts
// go through the session's own ReadComplete (the same frame attributes, format and scale); the processed
// image is only looked at for its size, so what a decode costs here is the SDK's work alone, without the
// program's copy out of the SDK's buffer, its opacity check and its scaling.
class PlainDecoder final : public QuietCallback
{
public:
    explicit PlainDecoder(Session& session);
    ~PlainDecoder() override;
    PlainDecoder(const PlainDecoder&) = delete;
    PlainDecoder& operator=(const PlainDecoder&) = delete;

    // Decodes frame index at the scale the helper chooses for maxSide; returns the decoded size. Throws on a
    // failed decode.
    QSize decode(int64_t index, int32_t maxSide);

    // Called from ProcessComplete, on the SDK's thread while decode waits in the flush, with the SDK's own
    // buffer of packed rows: valid during the call only. Unset, the pixels are not looked at.
    using ImageSink = std::function<void(const void* pixels, QSize decoded)>;
    void setImageSink(ImageSink sink) { sink_ = std::move(sink); }

    HRESULT QueryInterface(REFIID iid, LPVOID* ppv) override;
    ULONG AddRef() override { return 1; }
    ULONG Release() override { return 1; }
    void ReadComplete(IBlackmagicRawJob* job, HRESULT result, IBlackmagicRawFrame* frame) override;
    void DecodeComplete(IBlackmagicRawJob* job, HRESULT result) override;
    void ProcessComplete(IBlackmagicRawJob* job, HRESULT result, IBlackmagicRawProcessedImage* image) override;

private:
    Session& session_;
    ImageSink sink_;
    // Written by ProcessComplete on an SDK thread, read after FlushJobs has returned.
    uint32_t width_ = 0;
    uint32_t height_ = 0;
};

// The size the helper replies for a frame decoded at decoded with this maxSide.
QSize fittedSize(QSize decoded, int32_t maxSide);

// For an image sink: the copy every frame the helper hands out gets, as the session makes it in ProcessComplete
// (into held's buffer when held is its only holder and of that size, with the opacity test in the same pass).
// held is null afterwards when no buffer could be had.
void copyAsTheSessionDoes(const void* pixels, QSize decoded, QImage& held);
