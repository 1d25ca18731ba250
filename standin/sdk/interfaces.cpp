// Short names of interface identifiers.
#include "sdk/interfaces.h"

namespace standin
{

namespace
{

// Turns an interface identifier into a short name by comparing its bytes with a fixed table, entry
// by entry, and falls back to "unknown" when none is equal.
struct NamedInterface {
    const CFUUIDBytes* iid;
    const char* name;
};

// The table stores addresses, so this identifier needs an object of its own to point to.
const CFUUIDBytes kUnknown = IUnknownUUID;

// Holding pointers means the identifiers' bytes are read at lookup and not while the table is
// built.
const NamedInterface kNames[] = {
    {&kUnknown, "IUnknown"},
    {&IID_IBlackmagicRawCallback, "Callback"},
    {&IID_IBlackmagicRawFactory, "Factory"},
    {&IID_IBlackmagicRaw, "Codec"},
    {&IID_IBlackmagicRawConfiguration, "Configuration"},
    {&IID_IBlackmagicRawConfigurationEx, "ConfigurationEx"},
    {&IID_IBlackmagicRawPipelineDeviceIterator, "PipelineDeviceIterator"},
    {&IID_IBlackmagicRawPipelineDevice, "PipelineDevice"},
    {&IID_IBlackmagicRawResourceManager, "ResourceManager"},
    {&IID_IBlackmagicRawClip, "Clip"},
    {&IID_IBlackmagicRawClipProcessingAttributes, "ClipProcessingAttributes"},
    {&IID_IBlackmagicRawFrameProcessingAttributes, "FrameProcessingAttributes"},
    {&IID_IBlackmagicRawToneCurve, "ToneCurve"},
    {&IID_IBlackmagicRawJob, "Job"},
    {&IID_IBlackmagicRawFrame, "Frame"},
    {&IID_IBlackmagicRawProcessedImage, "ProcessedImage"},
    {&IID_IBlackmagicRawMetadataIterator, "MetadataIterator"},
    {&IID_IBlackmagicRawClipAudio, "ClipAudio"},
    {&IID_IBlackmagicRawClipGyroscopeMotion, "ClipGyroscopeMotion"},
    {&IID_IBlackmagicRawAudioBuffer, "AudioBuffer"},
};

} // namespace

const char* interfaceName(const CFUUIDBytes& iid)
{
    // The result points to a string literal, so it stays valid for the whole run and must not be
    // freed.
    for (const NamedInterface& entry : kNames)
        if (sameUuid(*entry.iid, iid))
            return entry.name;
    return "unknown";
}

} // namespace standin
