// How the encoder bridge reads and writes the numbers of an ffmpeg command line.
#include "encoder/commandnumbers.h"

#include <cmath>
#include <limits>

std::optional<double> decimalNumber(const QString& text)
{
    bool ok = false;
    const double value = text.toDouble(&ok);
    if (!ok || !std::isfinite(value))
        return std::nullopt;
    return value;
}

double plainNumber(const QString& text)
{
    return decimalNumber(text).value_or(0.0);
}

int64_t wholeNumber(const QString& text)
{
    bool ok = false;
    const qlonglong value = text.toLongLong(&ok, 10);
    return ok ? int64_t(value) : 0;
}

int32_t sideLength(const QString& digits)
{
    bool ok = false;
    const int value = digits.toInt(&ok, 10);
    return ok ? int32_t(value) : 0;
}

int64_t boundedWhole(double value, int64_t low, int64_t high)
{
    // Compared as doubles: every int64 bound is representable closely enough for a clamp, and the cast
    // below only ever sees a value inside [low, high].
    if (!(value > double(low)))
        return low;
    if (value >= double(high))
        return high;
    return int64_t(value);
}

QString rateText(double rate)
{
    return QString::number(rate, 'g', 16);
}

QString secondsText(double seconds)
{
    return QString::number(seconds, 'f', 9);
}
