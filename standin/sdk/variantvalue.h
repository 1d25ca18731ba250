// Filling Variants from the stand-in's values.
#pragma once

#include "BlackmagicRawAPI.h"

#include <QJsonValue>
#include <QString>

namespace standin
{

// Sets *out to a number of the given numeric type (tags 1 to 6 and 9), held at the type's ends (NaN as 0 in an
// integer type); false for any other tag.
bool setNumber(Variant* out, BlackmagicRawVariantType type, double value);
// Sets *out to a new string (tag 7); the caller's VariantClear releases it.
void setString(Variant* out, const QString& text);
// A JSON value as a Variant of its natural type: text as a string, a whole number in the signed 32-bit range
// as S32, any other number as Float32, a boolean as U8; null, arrays and objects stay empty.
void setJson(Variant* out, const QJsonValue& value);
// The numeric value of a numeric Variant, and whether it was one.
bool numberOf(const Variant& value, double* number);

} // namespace standin
