// The value a numeric RAW control can take nearest to a wanted one, from the control's entry.
#pragma once

#include <QJsonObject>

// wanted clamped into ["min", "max"] when the entry has both (a range whose max lies below its min is not
// applied), then snapped to the nearest of "choices" when that is a non-empty array, the earliest winning a
// tie. Bounds and choices that are not numbers count as 0.
double admissibleValue(const QJsonObject& entry, double wanted);
