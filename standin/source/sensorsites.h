// Recording a frame's noise-free signal on the stand-in sensor's Bayer sites, with its levels and noise.
#pragma once

#include "clip/clipformat.h"
#include "clip/recordedvalues.h"
#include "clip/rowranges.h"

#include <QJsonObject>

#include <cstdint>
#include <functional>

namespace standin
{

// The channel a photosite records in the stand-in's RGGB order: 0 red, 1 green, 2 blue.
inline int siteChannel(uint32_t x, uint32_t y)
{
    return (x & 1) + (y & 1);
}

struct SensorSites {
    double black = kRecordedBlackLevel, white = kRecordedWhiteLevel;
    bool noise = true;
    double isoGain = 1; // the noise's growth with the recorded ISO
    uint64_t grain = 0; // the clip's grain seed (GrainSeed), so that each clip draws noise of its own
};

// The levels and ISO of a description (with defaults); noise as asked.
SensorSites sensorSites(const QJsonObject& description, bool noise);

// Fills signal[0 .. width) with the noise-free counts above black of mosaic row y, each at its site's channel.
using SignalRow = std::function<void(uint32_t y, float* signal)>;

// Frame index as the sensor records it: black + signal + noise (drawn from the index, the position and the
// grain seed, as the synthetic chart's), rounded and clipped to [0, white]. Rows are shared out among a few threads, so
// row must be safe to call from several at once.
Mosaic recordSites(const SensorSites& sensor, uint32_t width, uint32_t height, uint64_t index, const SignalRow& row);

// Calls rows(first, end) for parts of [0, height) of at least sixteen rows on up to eight workers and waits
// for all of them.
inline void forRowRanges(uint32_t height, const std::function<void(uint32_t first, uint32_t end)>& rows)
{
    constexpr uint32_t kMinRows = 16;
    forRowRanges(height, kMinRows, rows);
}

} // namespace standin
