// A frame that a read job has read: its index, timecode, metadata, processing attributes and decode settings.
#pragma once

#include "sdk/clipcontext.h"
#include "sdk/comobject.h"
#include "sdk/frameattributes.h"

#include <atomic>
#include <cstdint>
#include <memory>

namespace standin
{

class Frame final : public ComObject<IBlackmagicRawFrame>
{
public:
    Frame(std::shared_ptr<ClipContext> clip, uint64_t frameIndex);

    HRESULT GetFrameIndex(uint64_t* frameIndex) override;
    // "startTimecode" advanced by the frame index.
    HRESULT GetTimecode(CFStringRef* timecode) override;
    // The description's "frameMetadata" with this frame's "timecode".
    HRESULT GetMetadataIterator(IBlackmagicRawMetadataIterator** iterator) override;
    HRESULT CloneFrameProcessingAttributes(IBlackmagicRawFrameProcessingAttributes** attributes) override;
    // One of 'full', 'half', 'qrtr', 'eith'; anything else is E_INVALIDARG. 'full' at first.
    HRESULT SetResolutionScale(BlackmagicRawResolutionScale resolutionScale) override;
    HRESULT GetResolutionScale(BlackmagicRawResolutionScale* resolutionScale) override;
    // Only '16al' is produced; any other format is E_INVALIDARG. '16al' at first.
    HRESULT SetResourceFormat(BlackmagicRawResourceFormat resourceFormat) override;
    HRESULT GetResourceFormat(BlackmagicRawResourceFormat* resourceFormat) override;
    // Null attribute sets stand for the clip's recorded ones and this frame's own; sets that are not the
    // stand-in's are E_INVALIDARG.
    HRESULT CreateJobDecodeAndProcessFrame(IBlackmagicRawClipProcessingAttributes* clipProcessingAttributes,
                                           IBlackmagicRawFrameProcessingAttributes* frameProcessingAttributes,
                                           IBlackmagicRawJob** job) override;

private:
    ~Frame() override = default;

    const std::shared_ptr<ClipContext> clip;
    const uint64_t index;
    const ComPtr<FrameAttributes> attributes;
    std::atomic<BlackmagicRawResolutionScale> scale{blackmagicRawResolutionScaleFull};
    std::atomic<BlackmagicRawResourceFormat> format{blackmagicRawResourceFormatRGBAU16};
};

} // namespace standin
