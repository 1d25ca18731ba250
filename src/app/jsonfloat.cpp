// A float sample as the text Qt's compact JSON writer gives the double it widens to.
#include "jsonfloat.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace
{

// Qt keeps a whole double of smaller magnitude as an integer and writes its digits.
constexpr double kLargestJsonInteger = 9007199254740992.0; // 2^53

char* writeZeros(char* out, int count)
{
    std::memset(out, '0', size_t(count));
    return out + count;
}

char* writeDigits(char* out, const char* digits, int count)
{
    std::memcpy(out, digits, size_t(count));
    return out + count;
}

// The decimal layout of digits d1 d2 ... dn x 10^(point - n).
char* writeDecimal(char* out, const char* digits, int count, int point)
{
    if (point <= 0) {
        *out++ = '0';
        *out++ = '.';
        out = writeZeros(out, -point);
        return writeDigits(out, digits, count);
    }
    if (point < count) {
        out = writeDigits(out, digits, point);
        *out++ = '.';
        return writeDigits(out, digits + point, count - point);
    }
    out = writeDigits(out, digits, count);
    return writeZeros(out, point - count);
}

int decimalLength(int count, int point)
{
    if (point <= 0)
        return 2 - point + count;
    return point < count ? count + 1 : point;
}

} // namespace

char* writeJsonFloat(char* out, float value)
{
    const double widened = value;
    if (!std::isfinite(widened)) {
        std::memcpy(out, "null", 4); // as Qt writes them; the samples never hold one
        return out + 4;
    }
    if (widened == std::trunc(widened) && std::fabs(widened) < kLargestJsonInteger)
        return std::to_chars(out, out + kMaxJsonFloatText, int64_t(widened)).ptr;

    // The shortest round-trip digits of the double, as "d.ddde+XX": split into digits and exponent.
    char scientific[kMaxJsonFloatText + 8];
    const char* end =
        std::to_chars(scientific, scientific + sizeof scientific, widened, std::chars_format::scientific).ptr;
    const char* p = scientific;
    if (*p == '-')
        *out++ = *p++;
    const char* mark = static_cast<const char*>(std::memchr(p, 'e', size_t(end - p)));
    char digits[20];
    int count = 0;
    for (const char* d = p; d < mark; ++d)
        if (*d != '.')
            digits[count++] = *d;
    int exponent = 0;
    std::from_chars(mark + (mark[1] == '+' ? 2 : 1), end, exponent);

    const int point = exponent + 1;
    const int exponentDigits = std::abs(exponent) >= 100 ? 3 : 2;
    const int scientificLength = count + (count > 1 ? 1 : 0) + 2 + exponentDigits;
    if (decimalLength(count, point) <= scientificLength)
        return writeDecimal(out, digits, count, point);
    // Qt's exponent form is the same as the shortest scientific text: at least two exponent digits, signed.
    return writeDigits(out, p, int(end - p));
}
