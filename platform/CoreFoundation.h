// The small part of CoreFoundation that the program and the SDK exchange: strings, UUID bytes and the COM base.
#pragma once

#include <cstdint>

extern "C" {

typedef signed long CFIndex;
typedef uint16_t UniChar;
typedef const void* CFTypeRef;
typedef const struct __CFAllocator* CFAllocatorRef;
typedef const struct __CFString* CFStringRef;

struct CFRange {
    CFIndex location;
    CFIndex length;
};

inline CFRange CFRangeMake(CFIndex location, CFIndex length)
{
    return CFRange{location, length};
}

// The default allocator is the null allocator, as on Apple systems.
#define kCFAllocatorDefault ((CFAllocatorRef) nullptr)

// Returns a new string (one reference) holding the numChars UTF-16 units, or null when chars is null
// while numChars is positive or memory is exhausted.
CFStringRef CFStringCreateWithCharacters(CFAllocatorRef alloc, const UniChar* chars, CFIndex numChars);
CFIndex CFStringGetLength(CFStringRef string);
// Copies the UTF-16 units of range into buffer; the range must lie inside the string.
void CFStringGetCharacters(CFStringRef string, CFRange range, UniChar* buffer);
// The string's own units, valid while the string lives.
const UniChar* CFStringGetCharactersPtr(CFStringRef string);
CFTypeRef CFRetain(CFTypeRef object);
void CFRelease(CFTypeRef object);
// The number of references currently held; for tests and leak checks.
CFIndex CFGetRetainCount(CFTypeRef object);

struct CFUUIDBytes {
    uint8_t byte0, byte1, byte2, byte3, byte4, byte5, byte6, byte7;
    uint8_t byte8, byte9, byte10, byte11, byte12, byte13, byte14, byte15;
};

typedef int32_t HRESULT;
typedef uint32_t ULONG;
typedef void* LPVOID;
typedef CFUUIDBytes REFIID;

} // extern "C"

#define S_OK ((HRESULT)0x00000000)
#define S_FALSE ((HRESULT)0x00000001)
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

inline bool sameUuid(const CFUUIDBytes& a, const CFUUIDBytes& b)
{
    const uint8_t* x = &a.byte0;
    const uint8_t* y = &b.byte0;
    for (int i = 0; i < 16; ++i)
        if (x[i] != y[i])
            return false;
    return true;
}

class IUnknown
{
public:
    virtual HRESULT QueryInterface(REFIID iid, LPVOID* ppv) = 0;
    virtual ULONG AddRef() = 0;
    virtual ULONG Release() = 0;

protected:
    ~IUnknown() = default;
};
