// The recorded numbers of a clip description as the stand-in reports them.
#include "clip/recordedvalues.h"

#include <algorithm>
#include <cmath>

namespace standin
{

double reportedNumber(const QJsonObject& description, const RecordedNumber& n)
{
    const double value = std::clamp(description.value(QLatin1String(n.key)).toDouble(n.fallback), n.min, n.max);
    return n.whole ? std::trunc(value) : value;
}

RecordedLevels recordedLevels(const QJsonObject& description)
{
    RecordedLevels levels;
    levels.white = std::clamp(description.value("whiteLevel").toDouble(kRecordedWhiteLevel), 1.0, kMaxSensorLevel);
    levels.black = std::clamp(description.value("blackLevel").toDouble(kRecordedBlackLevel), 0.0, levels.white - 1);
    return levels;
}

} // namespace standin
