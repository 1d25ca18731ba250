// A float sample as the text Qt's compact JSON writer gives the double it widens to.
#include "app/output/jsonfloat.h"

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

    // The shortest round-trip digits of the double as "d.ddde+XX", written in place: Qt's exponent form is
    // that same text (at least two exponent digits, signed), so only a decimal layout rewrites it.
    char* start = out + (value < 0 ? 1 : 0);
    char* end = std::to_chars(out, out + kMaxJsonFloatText, widened, std::chars_format::scientific).ptr;
    char* mark = end - 4;
    while (*mark != 'e')
        --mark;
    int exponent = 0;
    for (const char* d = mark + 2; d < end; ++d)
        exponent = exponent * 10 + (*d - '0');
    if (mark[1] == '-')
        exponent = -exponent;
    const bool point = mark - start > 1;
    const int count = int(mark - start) - (point ? 1 : 0);
    const int decimalPoint = exponent + 1;
    const int scientificLength = int(end - start);
    if (decimalLength(count, decimalPoint) > scientificLength)
        return end;
    char digits[20];
    digits[0] = start[0];
    if (point)
        std::memcpy(digits + 1, start + 2, size_t(count - 1));
    return writeDecimal(start, digits, count, decimalPoint);
}
