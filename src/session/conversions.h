// Result checking and the conversions between SDK values, CoreFoundation strings and Qt/JSON values.
#pragma once

#include "BlackmagicRawAPI.h"

#include <QJsonValue>
#include <QString>

// Throws a runtime error "label (0x%08x)" when result is negative; label is UTF-8.
void require(HRESULT result, const char* label);

// The JSON form of a Variant: integers, numbers and strings by tag; null for any other tag.
QJsonValue jsonValue(const Variant& value);

// A copy of the string's UTF-16 units; a null reference gives a null QString. The caller keeps the reference.
QString text(CFStringRef string);

// Numeric conversion of source into destination (which may be the same Variant) as the tag type; flags are
// ignored. Only numeric tags can be asked for; anything else gives E_INVALIDARG and leaves destination alone.
HRESULT VariantChangeType(Variant* destination, const Variant* source, BlackmagicRawVariantType type, uint32_t flags);

// Owner of one CoreFoundation string reference, released when it goes.
class Str
{
public:
    Str() = default;
    explicit Str(CFStringRef adopted) : string(adopted) {}
    // A new string of the QString's UTF-16 units, made with the default allocator.
    explicit Str(const QString& value);
    Str(const Str&) = delete;
    Str& operator=(const Str&) = delete;
    Str(Str&& other) noexcept;
    Str& operator=(Str&& other) noexcept;
    ~Str();

    CFStringRef get() const { return string; }
    // For calls that hand out a string: releases what was held and gives the slot to fill.
    CFStringRef* out();

private:
    void reset(CFStringRef adopted = nullptr);

    CFStringRef string = nullptr;
};

// A new CoreFoundation string (one reference) of the QString's UTF-16 units, for a Variant to own.
CFStringRef newCFString(const QString& value);
