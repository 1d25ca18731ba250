// The recorded numbers of a clip description as the stand-in reports them.
#include "recordedvalues.h"

#include <algorithm>
#include <cmath>

namespace standin
{

double reportedNumber(const QJsonObject& description, const RecordedNumber& n)
{
    const double value = std::clamp(description.value(QLatin1String(n.key)).toDouble(n.fallback), n.min, n.max);
    return n.whole ? std::trunc(value) : value;
}

} // namespace standin
