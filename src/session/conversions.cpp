// Result checking and the conversions between SDK values, CoreFoundation strings and Qt/JSON values.
#include "session/conversions.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <stdexcept>
#include <utility>

// Turns SDK results into exceptions, and converts Variants and CoreFoundation strings to and from
// JSON and Qt values. VariantChangeType reads its source through jsonValue, so a string or an
// unknown tag counts as 0 there. Strings are copied as UTF-16 units in both directions. Str owns
// at most one reference and releases it only in reset, which its destructor, move assignment and
// out all use.
void require(HRESULT result, const char* label)
{
    if (result >= 0)
        return;
    // The unsigned cast prints a negative result as its bit pattern: -1 ends the message with
    // 0xffffffff.
    const QString message =
        QStringLiteral("%1 (0x%2)").arg(QString::fromUtf8(label)).arg(uint32_t(result), 8, 16, QLatin1Char('0'));
    throw std::runtime_error(message.toStdString());
}

QJsonValue jsonValue(const Variant& value)
{
    switch (value.vt) {
    case blackmagicRawVariantTypeU8:
        return int(value.uiVal);
    case blackmagicRawVariantTypeS16:
        return int(value.iVal);
    case blackmagicRawVariantTypeU16:
        return int(value.uiVal16);
    case blackmagicRawVariantTypeS32:
        return int(value.intVal);
    case blackmagicRawVariantTypeU32:
        // An int could not hold values above 2147483647; a double holds each 32-bit integer
        // exactly.
        return double(value.uintVal);
    case blackmagicRawVariantTypeFloat32:
        return double(value.fltVal);
    case blackmagicRawVariantTypeString:
        return text(value.bstrVal);
    case blackmagicRawVariantTypeFloat64:
        return value.dblVal;
    default:
        return QJsonValue();
    }
}

QString text(CFStringRef string)
{
    if (!string)
        return QString();
    const CFIndex length = CFStringGetLength(string);
    if (length <= 0)
        return QStringLiteral("");
    // Left uninitialized because the next call fills exactly this many units.
    QString result(qsizetype(length), Qt::Uninitialized);
    CFStringGetCharacters(string, CFRangeMake(0, length), reinterpret_cast<UniChar*>(result.data()));
    return result;
}

namespace
{

// Truncation toward zero into [low, high]; out-of-range values stop at the nearer end and NaN gives 0, so that
// no value the SDK or the editor hands in makes the conversion undefined.
template <typename T> T truncated(double value)
{
    if (std::isnan(value))
        return 0;
    const double low = double(std::numeric_limits<T>::min());
    const double high = double(std::numeric_limits<T>::max());
    // The ends are compared before the cast, which would be undefined outside the range. For
    // int32_t, 3000000000 gives 2147483647; for uint32_t, -5 gives 0.
    if (value <= low)
        return std::numeric_limits<T>::min();
    if (value >= high)
        return std::numeric_limits<T>::max();
    return T(value);
}

} // namespace

HRESULT VariantChangeType(Variant* destination, const Variant* source, BlackmagicRawVariantType type, uint32_t)
{
    if (!destination || !source)
        return E_POINTER;
    // Read in full before destination is written, which lets both pointers name the same Variant.
    const double number = jsonValue(*source).toDouble(0);
    Variant converted;
    converted.vt = type;
    converted.bits = 0;
    switch (type) {
    case blackmagicRawVariantTypeU8:
    case blackmagicRawVariantTypeS32:
        converted.intVal = truncated<int32_t>(number);
        break;
    case blackmagicRawVariantTypeS16:
    case blackmagicRawVariantTypeU16:
        // Keeps the low 16 bits instead of stopping at the 16-bit ends: -1 becomes 65535, the same
        // bits as a signed -1, and 70000 becomes 4464.
        converted.uiVal16 = uint16_t(uint32_t(truncated<int32_t>(number)) & 0xFFFFu);
        break;
    case blackmagicRawVariantTypeU32:
        converted.uintVal = truncated<uint32_t>(number);
        break;
    case blackmagicRawVariantTypeFloat32:
        converted.fltVal = float(number);
        break;
    case blackmagicRawVariantTypeFloat64:
        converted.dblVal = number;
        break;
    default:
        return E_INVALIDARG;
    }
    // Overwrites without clearing, so destination must not own a string at this point.
    std::memcpy(destination, &converted, sizeof converted);
    return S_OK;
}

CFStringRef newCFString(const QString& value)
{
    return CFStringCreateWithCharacters(kCFAllocatorDefault, reinterpret_cast<const UniChar*>(value.utf16()),
                                        CFIndex(value.size()));
}

Str::Str(const QString& value) : string(newCFString(value)) {}

// The source is left null, so its destructor releases nothing.
Str::Str(Str&& other) noexcept : string(std::exchange(other.string, nullptr)) {}

Str& Str::operator=(Str&& other) noexcept
{
    if (this != &other)
        reset(std::exchange(other.string, nullptr));
    return *this;
}

Str::~Str()
{
    reset();
}

CFStringRef* Str::out()
{
    // The callee overwrites the slot, so a string still held would leak. If the call fails without
    // writing, get() returns null.
    reset();
    return &string;
}

// Takes over the caller's reference without retaining it.
void Str::reset(CFStringRef adopted)
{
    if (string)
        CFRelease(string);
    string = adopted;
}
