// Variants from numbers, text and JSON.
#include "sdk/variantvalue.h"

#include "sdk/cfstrings.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <limits>

namespace standin
{

namespace
{

// A number as an integer type, held at the type's ends (and 0 for NaN): converting a double outside the
// type's range is undefined.
template <typename T> T saturated(double value)
{
    // NaN is the one value unequal to itself. It is caught first because clamp would hand it back
    // unchanged and the cast below would be undefined.
    if (!(value == value))
        return 0;
    // The cast drops the fraction after the clamp: for uint8_t, 300.0 gives 255, -4.0 gives 0 and
    // 12.9 gives 12.
    return T(std::clamp(value, double(std::numeric_limits<T>::lowest()), double(std::numeric_limits<T>::max())));
}

} // namespace

// The value is built in a local and copied at the end, so an unsupported tag leaves *out
// untouched. On success the old content of *out is overwritten, not released.
bool setNumber(Variant* out, BlackmagicRawVariantType type, double value)
{
    Variant v{};
    v.vt = type;
    switch (type) {
    case blackmagicRawVariantTypeU8:
        v.uiVal = saturated<uint8_t>(value);
        break;
    case blackmagicRawVariantTypeS16:
        v.iVal = saturated<int16_t>(value);
        break;
    case blackmagicRawVariantTypeU16:
        v.uiVal16 = saturated<uint16_t>(value);
        break;
    case blackmagicRawVariantTypeS32:
        v.intVal = saturated<int32_t>(value);
        break;
    case blackmagicRawVariantTypeU32:
        v.uintVal = saturated<uint32_t>(value);
        break;
    case blackmagicRawVariantTypeFloat32:
        // A finite double beyond float's range is held at FLT_MAX (1e300 becomes about 3.4e38);
        // infinities and NaN skip the clamp and keep their meaning.
        v.fltVal = std::isfinite(value) ? float(std::clamp<double>(value, -FLT_MAX, FLT_MAX)) : float(value);
        break;
    case blackmagicRawVariantTypeFloat64:
        v.dblVal = value;
        break;
    default:
        return false;
    }
    *out = v;
    return true;
}

void setString(Variant* out, const QString& text)
{
    Variant v{};
    v.vt = blackmagicRawVariantTypeString;
    v.bstrVal = makeCFString(text);
    *out = v;
}

void setJson(Variant* out, const QJsonValue& value)
{
    if (value.isString()) {
        setString(out, value.toString());
    } else if (value.isBool()) {
        setNumber(out, blackmagicRawVariantTypeU8, value.toBool() ? 1 : 0);
    } else if (value.isDouble()) {
        const double number = value.toDouble();
        // 25.0 becomes S32 and 23.976 Float32. 4294967295 is whole but above the S32 range, so it
        // goes to Float32, which rounds it to 4294967296.
        const bool whole = std::floor(number) == number && number >= -2147483648.0 && number <= 2147483647.0;
        setNumber(out, whole ? blackmagicRawVariantTypeS32 : blackmagicRawVariantTypeFloat32, number);
    } else {
        *out = Variant{};
    }
}

// The tag decides which member is read; for a string or an empty Variant *number keeps its old
// value, so callers must look at the result first.
bool numberOf(const Variant& value, double* number)
{
    switch (value.vt) {
    case blackmagicRawVariantTypeU8:
        *number = value.uiVal;
        return true;
    case blackmagicRawVariantTypeS16:
        *number = value.iVal;
        return true;
    case blackmagicRawVariantTypeU16:
        *number = value.uiVal16;
        return true;
    case blackmagicRawVariantTypeS32:
        *number = value.intVal;
        return true;
    case blackmagicRawVariantTypeU32:
        *number = value.uintVal;
        return true;
    case blackmagicRawVariantTypeFloat32:
        *number = value.fltVal;
        return true;
    case blackmagicRawVariantTypeFloat64:
        *number = value.dblVal;
        return true;
    default:
        return false;
    }
}

} // namespace standin
