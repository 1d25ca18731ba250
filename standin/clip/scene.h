// The synthetic test chart that `brawclip make` records: colour patches of known linear value, a grey ramp,
// highlights above sensor white, sensor noise and a marker that moves with the frame index.
#pragma once

#include "clip/clipformat.h"

#include <QJsonObject>
#include <QString>

#include <cstdint>
#include <vector>

namespace standin
{

// A rectangle of the chart in coordinates relative to the picture (0..1 from the left and the top edge),
// holding one linear scene value per channel (reflectance under the clip's light; 1.0 is a perfect white).
struct ChartPatch {
    QString name;
    double rgb[3];
    double left, top, right, bottom;
};

// The chart's fixed patches: "red", "green", "blue", "cyan", "magenta", "yellow", "lightSkin",
// "mediumSkin", "darkSkin", "white", "grey", "black", "ramp0" .. "ramp15", "clipped", "partial".
const std::vector<ChartPatch>& chartPatches();
// The frame counter (16 cells, most significant bit on the left) and the moving marker of frame index, drawn
// over the fixed patches.
std::vector<ChartPatch> framePatches(uint64_t index);

// The chart's value where no patch lies.
constexpr double kBackground = 0.05;

// The share of the sensor's range (white level minus black level) that a scene value of 1.0 fills on a
// photosite whose response is 1: middle grey (0.18) sits about four and a half stops below clipping.
constexpr double kSensorGain = 0.25;

// Frame index of the chart as the clip's sensor records it: a 12-bit RGGB mosaic of the description's
// "width" x "height", with noise that depends only on the frame index and position (none when the
// description holds "scene": {"noise": false}). Noise grows with "iso" relative to 800.
Mosaic renderScene(const QJsonObject& description, uint64_t index);

} // namespace standin
