// One implementation of the CoreFoundation subset, in a shared library, so that a string made on one side
// of the SDK boundary is released by the same code on the other.
#include <CoreFoundation/CoreFoundation.h>

#include <atomic>
#include <cstring>
#include <new>

// CFRetain, CFRelease and CFGetRetainCount cast to this type unchecked, so no other kind of object
// may reach them.
struct __CFString {
    // Mutable because CFStringRef points to const yet must be counted; the 1 is the creator's own
    // reference.
    mutable std::atomic<CFIndex> references{1};
    CFIndex length = 0;
    UniChar* units = nullptr;
};

extern "C" {

CFStringRef CFStringCreateWithCharacters(CFAllocatorRef, const UniChar* chars, CFIndex numChars)
{
    if (numChars < 0 || (numChars > 0 && !chars))
        return nullptr;
    auto* string = new (std::nothrow) __CFString;
    if (!string)
        return nullptr;
    // One unit more than asked, for a closing zero that length leaves out: 3 characters take 4
    // units, units[3] being 0.
    string->units = new (std::nothrow) UniChar[numChars + 1];
    if (!string->units) {
        delete string;
        return nullptr;
    }
    if (numChars > 0)
        std::memcpy(string->units, chars, sizeof(UniChar) * numChars);
    string->units[numChars] = 0;
    string->length = numChars;
    return string;
}

CFIndex CFStringGetLength(CFStringRef string)
{
    return string ? string->length : 0;
}

void CFStringGetCharacters(CFStringRef string, CFRange range, UniChar* buffer)
{
    // With length 4, {1, 3} ends at 4 and is copied; {2, 3} ends at 5 and leaves buffer untouched.
    if (!string || !buffer || range.location < 0 || range.length <= 0 || range.location + range.length > string->length)
        return;
    std::memcpy(buffer, string->units + range.location, sizeof(UniChar) * range.length);
}

const UniChar* CFStringGetCharactersPtr(CFStringRef string)
{
    // Points into the string itself, so it dies with the last CFRelease.
    return string ? string->units : nullptr;
}

CFTypeRef CFRetain(CFTypeRef object)
{
    if (object)
        static_cast<const __CFString*>(object)->references.fetch_add(1);
    return object;
}

void CFRelease(CFTypeRef object)
{
    if (!object)
        return;
    auto* string = const_cast<__CFString*>(static_cast<const __CFString*>(object));
    // fetch_sub gives the count before the subtraction, so just one caller sees 1 and frees.
    if (string->references.fetch_sub(1) == 1) {
        delete[] string->units;
        delete string;
    }
}

CFIndex CFGetRetainCount(CFTypeRef object)
{
    return object ? static_cast<const __CFString*>(object)->references.load() : 0;
}

} // extern "C"
