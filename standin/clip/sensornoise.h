// The stand-in sensor's noise: read noise and shot noise, drawn from the frame index, the position and the
// clip's grain seed.
#pragma once

#include <cmath>
#include <cstdint>

namespace standin
{

// Deviation in counts of a photosite with signal counts above black at an ISO gain of sqrt(iso / 800):
// read noise of 2 counts and shot noise whose variance grows by one count per 4 counts of signal.
inline double sensorNoiseSigma(double signal, double isoGain)
{
    constexpr double kReadNoise = 2.0, kCountsPerElectron = 4.0;
    return isoGain * std::sqrt(kReadNoise * kReadNoise + signal / kCountsPerElectron);
}

inline double isoNoiseGain(double iso)
{
    return std::sqrt((iso > 1 ? iso : 1) / 800.0);
}

// The noise state at the start of mosaic row y of frame index; each photosite of the row draws once, in order.
// grain is the clip's seed (0 for the chart, whose noise depends on the frame and position alone): clips of
// different seeds draw unrelated noise in the same frame.
inline uint64_t noiseRowSeed(uint64_t index, uint32_t y, uint64_t grain = 0)
{
    return (index * 0x100000001B3ull ^ (uint64_t(y) << 32) ^ 0x5EEDull) ^ grain;
}

inline uint64_t splitMix(uint64_t& state)
{
    uint64_t z = (state += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

// The sum of four 16-bit uniforms from one draw, the integer unitNoise is made of.
inline uint32_t uniformSum(uint64_t& state)
{
    const uint64_t r = splitMix(state);
    return uint32_t((r & 0xFFFF) + (r >> 16 & 0xFFFF) + (r >> 32 & 0xFFFF) + (r >> 48));
}

// A uniformSum as a roughly normal value of unit deviation (Irwin-Hall).
inline double unitNoiseOf(uint32_t sum)
{
    return (double(sum) - 2 * 65535.0) / 37837.0;
}

// A roughly normal value of unit deviation: the sum of four 16-bit uniforms (Irwin-Hall), one draw each.
inline double unitNoise(uint64_t& state)
{
    return unitNoiseOf(uniformSum(state));
}

} // namespace standin
