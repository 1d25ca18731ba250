// The Session's life and identity: construction, release order, COM reference counting, unused callbacks.
#include "session/session.h"

#include <cstring>

namespace
{

bool sameUuid(const CFUUIDBytes& a, const CFUUIDBytes& b)
{
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// The callbacks the program has no use for all end here.
template <typename... Arguments> void ignored(Arguments&&...) {}

} // namespace

// Every field starts at its declared default; the SDK is not touched until open.
Session::Session() = default;

Session::~Session()
{
    // No job may still run, nor a callback arrive, while the fields go.
    if (codec) {
        codec->FlushJobs();
        codec->SetCallback(nullptr);
    }
    // The members then go in reverse declaration order: info, image, deviceName, backend, settings, and the SDK
    // references from clipAttributes back to factory.
}

HRESULT Session::QueryInterface(REFIID iid, LPVOID* ppv)
{
    if (!ppv)
        return E_POINTER;
    *ppv = nullptr;
    if (!sameUuid(iid, IUnknownUUID) && !sameUuid(iid, IID_IBlackmagicRawCallback))
        return E_NOINTERFACE;
    *ppv = static_cast<IBlackmagicRawCallback*>(this);
    AddRef();
    return S_OK;
}

ULONG Session::AddRef()
{
    return refCount.fetch_add(1) + 1;
}

// The front end owns the Session, so the count reaching 0 destroys nothing.
ULONG Session::Release()
{
    return refCount.fetch_sub(1) - 1;
}

void Session::ReadAudioComplete(IBlackmagicRawJob* job, HRESULT result, IBlackmagicRawAudioBuffer* audioBuffer)
{
    ignored(job, result, audioBuffer);
}

void Session::TrimProgress(IBlackmagicRawJob* job, float progress)
{
    ignored(job, progress);
}

void Session::SidecarMetadataParseWarning(IBlackmagicRawClip* clip, CFStringRef fileName, uint32_t lineNumber,
                                          CFStringRef info)
{
    ignored(clip, fileName, lineNumber, info);
}

void Session::SidecarMetadataParseError(IBlackmagicRawClip* clip, CFStringRef fileName, uint32_t lineNumber,
                                        CFStringRef info)
{
    ignored(clip, fileName, lineNumber, info);
}

void Session::PreparePipelineComplete(void* userData, HRESULT result)
{
    ignored(userData, result);
}
