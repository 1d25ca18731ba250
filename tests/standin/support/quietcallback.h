// A callback of the SDK that passes over every event its subclass does not take, for tests and benchmarks.
#pragma once

#include "BlackmagicRawAPI.h"

// Each event does nothing unless overridden; the reference counting and QueryInterface are the subclass's own.
class QuietCallback : public IBlackmagicRawCallback
{
public:
    void ReadComplete(IBlackmagicRawJob*, HRESULT, IBlackmagicRawFrame*) override {}
    void ReadAudioComplete(IBlackmagicRawJob*, HRESULT, IBlackmagicRawAudioBuffer*) override {}
    void DecodeComplete(IBlackmagicRawJob*, HRESULT) override {}
    void ProcessComplete(IBlackmagicRawJob*, HRESULT, IBlackmagicRawProcessedImage*) override {}
    void TrimProgress(IBlackmagicRawJob*, float) override {}
    void TrimComplete(IBlackmagicRawJob*, HRESULT) override {}
    void SidecarMetadataParseWarning(IBlackmagicRawClip*, CFStringRef, uint32_t, CFStringRef) override {}
    void SidecarMetadataParseError(IBlackmagicRawClip*, CFStringRef, uint32_t, CFStringRef) override {}
    void PreparePipelineComplete(void*, HRESULT) override {}

protected:
    ~QuietCallback() = default;
};
