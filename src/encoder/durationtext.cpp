// The times of an ffmpeg command line: ffmpeg's duration syntax and the editor's plain numbers.
#include "encoder/durationtext.h"

#include "encoder/commandnumbers.h"

#include <QByteArray>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

namespace
{

// The options whose value is a time.
const char* const kTimeOptions[] = {"-ss", "-t", "-to", "-sseof", "-itsoffset"};

bool isTimeOption(const QString& word)
{
    for (const char* option : kTimeOptions)
        if (word == QLatin1String(option))
            return true;
    return false;
}

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

// At most maxDigits digits in [0, maxValue]; advances p only on success.
bool readField(const char*& p, int maxDigits, int64_t maxValue, int64_t* value)
{
    const char* q = p;
    int64_t v = 0;
    for (int i = 0; i < maxDigits && isDigit(*q); ++i, ++q)
        v = v * 10 + (*q - '0');
    if (q == p || v > maxValue)
        return false;
    *value = v;
    p = q;
    return true;
}

// "H:MM:SS" with hours of up to four digits, or "MM:SS"; whole seconds, or nothing.
const char* clockTime(const char* p, int64_t* seconds)
{
    int64_t h = 0, m = 0, s = 0;
    const char* q = p;
    if (readField(q, 4, INT_MAX, &h) && *q++ == ':' && readField(q, 2, 59, &m) && *q++ == ':' &&
        readField(q, 2, 59, &s)) {
        *seconds = h * 3600 + m * 60 + s;
        return q;
    }
    q = p;
    if (readField(q, 2, 59, &m) && *q++ == ':' && readField(q, 2, 59, &s)) {
        *seconds = m * 60 + s;
        return q;
    }
    return nullptr;
}

// Whole seconds as strtoll reads them: leading blanks and a sign allowed, base 10.
const char* wholeSeconds(const char* p, int64_t* seconds)
{
    char* end = nullptr;
    errno = 0;
    const long long value = std::strtoll(p, &end, 10);
    if (end == p || errno == ERANGE)
        return nullptr;
    *seconds = value;
    return end;
}

} // namespace

std::optional<int64_t> durationMicroseconds(const QString& text)
{
    // ffmpeg reads bytes; a character outside ASCII can only make it refuse.
    for (QChar c : text)
        if (c.unicode() == 0 || c.unicode() > 0x7f)
            return std::nullopt;
    const QByteArray bytes = text.toLatin1();
    const char* p = bytes.constData();
    const bool negative = *p == '-';
    if (negative)
        ++p;
    int64_t t = 0;
    const char* q = clockTime(p, &t);
    if (!q)
        q = wholeSeconds(p, &t);
    if (!q)
        return std::nullopt;

    int64_t micro = 0;
    if (*q == '.') {
        ++q;
        for (int64_t n = 100000; n >= 1 && isDigit(*q); n /= 10, ++q)
            micro += n * (*q - '0');
        while (isDigit(*q))
            ++q;
    }
    int64_t unit = 1000000;
    if (q[0] == 'm' && q[1] == 's') {
        unit = 1000, micro /= 1000, q += 2;
    } else if (q[0] == 'u' && q[1] == 's') {
        unit = 1, micro = 0, q += 2;
    } else if (*q == 's') {
        ++q;
    }
    if (*q)
        return std::nullopt;
    // ffmpeg's own bounds; a negative count ("--5") it takes as it comes, which the checks here keep defined.
    if (t > INT64_MAX / unit || t < INT64_MIN / unit)
        return std::nullopt;
    t *= unit;
    if (t > INT64_MAX - micro)
        return std::nullopt;
    t += micro;
    if (t == INT64_MIN)
        return std::nullopt;
    return negative ? -t : t;
}

std::optional<double> timeSeconds(const QString& text)
{
    // The editor writes its times as plain numbers; their exact value gives its frame numbers and seeks.
    if (const std::optional<double> plain = decimalNumber(text))
        return plain;
    if (const std::optional<int64_t> micro = durationMicroseconds(text))
        return double(*micro) / 1e6;
    return std::nullopt;
}

const QString* unreadableInputSeek(const QStringList& args, qsizetype inputIndex)
{
    for (qsizetype i = 0; i + 1 < inputIndex; ++i) {
        if (!isTimeOption(args[i]))
            continue;
        const bool seek = args[i] == QLatin1String("-ss");
        const QString& value = args[++i];
        if (seek && !timeSeconds(value))
            return &value;
        if (!seek && !durationMicroseconds(value))
            return nullptr;
    }
    return nullptr;
}
