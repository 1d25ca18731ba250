// Interface identifiers and short names of the stand-in's interfaces, for QueryInterface and the trace.
#pragma once

#include "BlackmagicRawAPI.h"

#include <cstring>

namespace standin
{

inline bool sameUuid(const CFUUIDBytes& a, const CFUUIDBytes& b)
{
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// The identifier of an interface type; specialised for every interface the stand-in implements.
template <typename I> struct InterfaceId;

#define STANDIN_INTERFACE_ID(Type, Iid)                                                                                \
    template <> struct InterfaceId<Type> {                                                                             \
        static constexpr const CFUUIDBytes& value = Iid;                                                               \
    };
STANDIN_INTERFACE_ID(IBlackmagicRawFactory, IID_IBlackmagicRawFactory)
STANDIN_INTERFACE_ID(IBlackmagicRaw, IID_IBlackmagicRaw)
STANDIN_INTERFACE_ID(IBlackmagicRawConfiguration, IID_IBlackmagicRawConfiguration)
STANDIN_INTERFACE_ID(IBlackmagicRawConfigurationEx, IID_IBlackmagicRawConfigurationEx)
STANDIN_INTERFACE_ID(IBlackmagicRawToneCurve, IID_IBlackmagicRawToneCurve)
STANDIN_INTERFACE_ID(IBlackmagicRawPipelineDeviceIterator, IID_IBlackmagicRawPipelineDeviceIterator)
STANDIN_INTERFACE_ID(IBlackmagicRawPipelineDevice, IID_IBlackmagicRawPipelineDevice)
STANDIN_INTERFACE_ID(IBlackmagicRawResourceManager, IID_IBlackmagicRawResourceManager)
STANDIN_INTERFACE_ID(IBlackmagicRawClip, IID_IBlackmagicRawClip)
STANDIN_INTERFACE_ID(IBlackmagicRawClipAudio, IID_IBlackmagicRawClipAudio)
STANDIN_INTERFACE_ID(IBlackmagicRawClipGyroscopeMotion, IID_IBlackmagicRawClipGyroscopeMotion)
STANDIN_INTERFACE_ID(IBlackmagicRawClipProcessingAttributes, IID_IBlackmagicRawClipProcessingAttributes)
STANDIN_INTERFACE_ID(IBlackmagicRawFrameProcessingAttributes, IID_IBlackmagicRawFrameProcessingAttributes)
STANDIN_INTERFACE_ID(IBlackmagicRawJob, IID_IBlackmagicRawJob)
STANDIN_INTERFACE_ID(IBlackmagicRawFrame, IID_IBlackmagicRawFrame)
STANDIN_INTERFACE_ID(IBlackmagicRawProcessedImage, IID_IBlackmagicRawProcessedImage)
STANDIN_INTERFACE_ID(IBlackmagicRawMetadataIterator, IID_IBlackmagicRawMetadataIterator)
STANDIN_INTERFACE_ID(IBlackmagicRawAudioBuffer, IID_IBlackmagicRawAudioBuffer)
#undef STANDIN_INTERFACE_ID

// The short name the trace and the faults use for an identifier: "IUnknown", "Callback", "Clip", ...,
// or "unknown" for one the stand-in does not know.
const char* interfaceName(const CFUUIDBytes& iid);

} // namespace standin
