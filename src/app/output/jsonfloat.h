// A float sample as the text Qt's compact JSON writer gives the double it widens to.
#pragma once

#include <cstddef>

// Longest text writeJsonFloat produces: a sign, 17 digits, a point, "e-" and two exponent digits.
inline constexpr size_t kMaxJsonFloatText = 24;

// Writes the value, widened to double, the way QJsonDocument::toJson(Compact) writes that double: a
// whole number below 2^53 in magnitude as an integer (-0 as "0"), anything else as the shortest digits that
// read back to the same double, laid out as a decimal or in exponent form ("1e-07", "3.4028234663852886e+38"),
// whichever is shorter, the decimal on a tie; infinities and NaN as "null". Returns the end of the text; writes no
// terminator.
char* writeJsonFloat(char* out, float value);
