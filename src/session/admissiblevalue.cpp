// The value a numeric RAW control can take nearest to a wanted one.
#include "session/admissiblevalue.h"

#include <QJsonArray>

#include <cmath>

namespace
{

double clampedIntoRange(const QJsonObject& entry, double x)
{
    if (!entry.contains(QLatin1String("min")) || !entry.contains(QLatin1String("max")))
        return x;
    const double low = entry.value(QLatin1String("min")).toDouble(0);
    const double high = entry.value(QLatin1String("max")).toDouble(0);
    // A reversed range names no admissible value at all; clamping into it would pick a bound by accident.
    if (high < low)
        return x;
    return x < low ? low : (x > high ? high : x);
}

double nearestChoice(const QJsonArray& choices, double x)
{
    double nearest = choices.first().toDouble(0);
    for (const QJsonValue& choice : choices) {
        const double c = choice.toDouble(0);
        if (std::fabs(c - x) < std::fabs(nearest - x))
            nearest = c;
    }
    return nearest;
}

} // namespace

double admissibleValue(const QJsonObject& entry, double wanted)
{
    const double x = clampedIntoRange(entry, wanted);
    const QJsonArray choices = entry.value(QLatin1String("choices")).toArray();
    return choices.isEmpty() ? x : nearestChoice(choices, x);
}
