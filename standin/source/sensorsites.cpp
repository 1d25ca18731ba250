// Recording the signal on the sensor's sites, rows shared among threads.
#include "source/sensorsites.h"

#include "clip/recordedvalues.h"
#include "clip/sensornoise.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace standin
{

SensorSites sensorSites(const QJsonObject& d, bool noise)
{
    SensorSites s;
    const RecordedLevels levels = recordedLevels(d);
    s.white = levels.white;
    s.black = levels.black;
    s.noise = noise;
    s.isoGain = isoNoiseGain(d.value("iso").toDouble(kIso.fallback));
    return s;
}

Mosaic recordSites(const SensorSites& sensor, uint32_t width, uint32_t height, uint64_t index, const SignalRow& row)
{
    Mosaic mosaic;
    mosaic.width = width;
    mosaic.height = height;
    mosaic.values.resize(size_t(width) * height);
    forRowRanges(height, [&](uint32_t first, uint32_t end) {
        std::vector<float> signal(width);
        std::vector<uint32_t> draws(sensor.noise ? width : 0);
        for (uint32_t y = first; y < end; ++y) {
            row(y, signal.data());
            uint16_t* out = mosaic.values.data() + size_t(y) * width;
            // The row's draws first, in order (each follows the last), so that the arithmetic below has no
            // chain from site to site and runs several sites at once.
            uint64_t state = noiseRowSeed(index, y, sensor.grain);
            for (uint32_t& draw : draws)
                draw = uniformSum(state);
            // Rounded as floor(counts + 0.5), inline: a library call per photosite would cost more than the rest.
            if (sensor.noise) {
                for (uint32_t x = 0; x < width; ++x) {
                    const double s = std::max(0.0f, signal[x]);
                    const double counts =
                        sensor.black + s + sensorNoiseSigma(s, sensor.isoGain) * unitNoiseOf(draws[x]);
                    out[x] = uint16_t(std::clamp(counts + 0.5, 0.0, sensor.white + 0.5));
                }
            } else {
                for (uint32_t x = 0; x < width; ++x) {
                    const double counts = sensor.black + std::max(0.0f, signal[x]);
                    out[x] = uint16_t(std::clamp(counts + 0.5, 0.0, sensor.white + 0.5));
                }
            }
        }
    });
    return mosaic;
}

} // namespace standin
