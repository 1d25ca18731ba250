// Looking into the synthetic chart: a patch by name, the scene value at a point, the counts a value records.
#pragma once

#include "clip/scene.h"

#include <QJsonObject>
#include <QString>

#include <cstdint>

namespace standin
{

// One of the names chartPatches() lists, or null.
const ChartPatch* findPatch(const QString& name);

// The linear scene value at relative position (x, y) in frame index, with the frame counter and moving
// marker of that frame.
void sceneValue(double x, double y, uint64_t index, double rgb[3]);

// Noise-free sensor counts of the three channels for a linear scene value, as the clip records them at its
// "kelvin", "tint", "blackLevel" and "whiteLevel": black + (white - black) * kSensorGain * value *
// sensorResponse(kelvin, tint), clipped to [0, white].
void recordedCounts(const QJsonObject& description, const double rgb[3], double counts[3]);

} // namespace standin
