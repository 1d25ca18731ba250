// The chart's patches, values and recorded counts, asked for by position and name.
#include "tests/standin/support/sceneprobes.h"

#include "clip/clipformat.h"
#include "clip/recordedvalues.h"
#include "clip/sensor.h"

#include <algorithm>

namespace standin
{

// Gives tests the chart's expected values without rendering a frame, from a patch by name or a
// point in a frame through to the sensor counts that a linear value records.
const ChartPatch* findPatch(const QString& name)
{
    for (const ChartPatch& p : chartPatches()) {
        if (p.name == name)
            return &p;
    }
    return nullptr;
}

void sceneValue(double x, double y, uint64_t index, double rgb[3])
{
    rgb[0] = rgb[1] = rgb[2] = kBackground;
    auto apply = [&](const ChartPatch& p) {
        // Left and top edges are inside, right and bottom outside, so a point on a shared edge
        // belongs to one patch.
        if (x >= p.left && x < p.right && y >= p.top && y < p.bottom)
            std::copy(p.rgb, p.rgb + 3, rgb);
    };
    for (const ChartPatch& p : chartPatches())
        apply(p);
    // Applied last, so the frame's own patches cover the chart wherever they overlap.
    for (const ChartPatch& p : framePatches(index))
        apply(p);
}

void recordedCounts(const QJsonObject& description, const double rgb[3], double counts[3])
{
    const QJsonObject d = withDefaults(description);
    const RecordedLevels levels = recordedLevels(d);
    double response[3];
    sensorResponse(d.value("kelvin").toDouble(kKelvin.fallback), d.value("tint").toDouble(0), response);
    for (int c = 0; c < 3; ++c) {
        const double scale = (levels.white - levels.black) * kSensorGain * response[c];
        counts[c] = std::clamp(levels.black + rgb[c] * scale, 0.0, levels.white);
    }
}

} // namespace standin
