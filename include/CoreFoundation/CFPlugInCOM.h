// The COM base that the SDK's interfaces derive from, as CoreFoundation's plug-in model declares it: result
// codes, the types of IUnknown's methods and IUnknown itself.
#pragma once

#include <CoreFoundation/CoreFoundation.h>

#include <cstdint>

extern "C" {

typedef int32_t HRESULT;
typedef uint32_t ULONG;
typedef void* LPVOID;
// A plain value here, so QueryInterface receives all 16 bytes as a copy; in the Windows headers
// the same name is a reference.
typedef CFUUIDBytes REFIID;

} // extern "C"

#define S_OK ((HRESULT)0x00000000)
#define S_FALSE ((HRESULT)0x00000001)
// The cast turns a value with the top bit set into a negative number, so failures are below zero.
// S_FALSE is 1, neither a failure nor equal to S_OK.
#define E_UNEXPECTED ((HRESULT)0x8000FFFF)
#define E_NOTIMPL ((HRESULT)0x80000001)
#define E_OUTOFMEMORY ((HRESULT)0x80000002)
#define E_INVALIDARG ((HRESULT)0x80000003)
#define E_NOINTERFACE ((HRESULT)0x80000004)
#define E_POINTER ((HRESULT)0x80000005)
#define E_HANDLE ((HRESULT)0x80000006)
#define E_ABORT ((HRESULT)0x80000007)
#define E_FAIL ((HRESULT)0x80000008)
#define E_ACCESSDENIED ((HRESULT)0x80000009)

#define IUnknownUUID                                                                                                   \
    CFUUIDBytes                                                                                                        \
    {                                                                                                                  \
        0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46                 \
    }

class IUnknown
{
public:
    // On success the caller holds one more reference, to be released through the pointer returned
    // in ppv.
    virtual HRESULT QueryInterface(REFIID iid, LPVOID* ppv) = 0;
    virtual ULONG AddRef() = 0;
    virtual ULONG Release() = 0;

protected:
    ~IUnknown() = default;
};
