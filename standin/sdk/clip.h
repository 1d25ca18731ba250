// An opened clip, with its sound track and gyroscope stream as further interfaces when it has them.
#pragma once

#include "sdk/clipcontext.h"
#include "sdk/comobject.h"

#include <memory>

namespace standin
{

// Opens the clip file at path for a codec; E_FAIL with a message in error when it is missing, truncated or
// not a clip.
HRESULT openClip(std::shared_ptr<CodecState> codec, const QString& path, IBlackmagicRawClip** clip, QString* error);

class Clip final : public ComObject<IBlackmagicRawClip, IBlackmagicRawClipAudio, IBlackmagicRawClipGyroscopeMotion>
{
public:
    explicit Clip(std::shared_ptr<ClipContext> context);

    HRESULT GetWidth(uint32_t* width) override;
    HRESULT GetHeight(uint32_t* height) override;
    HRESULT GetFrameRate(float* frameRate) override;
    HRESULT GetFrameCount(uint64_t* frameCount) override;
    HRESULT GetTimecodeForFrame(uint64_t frameIndex, CFStringRef* timecode) override;
    HRESULT GetMetadataIterator(IBlackmagicRawMetadataIterator** iterator) override;
    HRESULT GetCameraType(CFStringRef* cameraType) override;
    HRESULT CloneClipProcessingAttributes(IBlackmagicRawClipProcessingAttributes** clipProcessingAttributes) override;
    HRESULT CreateJobReadFrame(uint64_t frameIndex, IBlackmagicRawJob** job) override;
    HRESULT CreateJobTrim(CFStringRef fileName, uint64_t frameIndex, uint64_t frameCount,
                          IBlackmagicRawClipProcessingAttributes* clipProcessingAttributes,
                          IBlackmagicRawFrameProcessingAttributes* frameProcessingAttributes,
                          IBlackmagicRawJob** job) override;

    // IBlackmagicRawClipAudio, offered only when the clip has a sound track.
    HRESULT GetAudioBitDepth(uint32_t* bitDepth) override;
    HRESULT GetAudioChannelCount(uint32_t* channelCount) override;
    HRESULT GetAudioSampleRate(uint32_t* sampleRate) override;
    HRESULT GetAudioSampleCount(uint64_t* sampleCount) override;

    // IBlackmagicRawClipGyroscopeMotion, offered only when the clip has motion data.
    HRESULT GetSampleRate(float* sampleRate) override;
    HRESULT GetSampleCount(uint32_t* sampleCount) override;
    HRESULT GetSampleSize(uint32_t* sampleSize) override;
    HRESULT GetSampleRange(uint32_t sampleIndex, uint32_t sampleCount, float* buffer, uint32_t* samplesRead) override;

protected:
    void* findInterface(REFIID iid) override;

private:
    ~Clip() override = default;

    bool hasAudio() const;
    bool hasMotion() const;
    uint32_t reportedSampleCount() const;
    uint32_t reportedSampleSize() const;

    const std::shared_ptr<ClipContext> context;
};

} // namespace standin
