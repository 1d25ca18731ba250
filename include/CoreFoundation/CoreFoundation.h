// The small part of CoreFoundation that the program and the SDK exchange: strings and UUID bytes. Where the
// system has CoreFoundation its own header of this name is used instead; the COM base is in CFPlugInCOM.h.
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

} // extern "C"
