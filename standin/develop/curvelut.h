// A look's transfer curve as a lookup table over linear light, indexed by the bits of a float.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

namespace standin
{

struct Look;

// The table samples the curve at t = x + 2^-14 for t from 2^-14 to 2^7, 256 samples per octave (every
// float whose lowest 15 mantissa bits are zero), and interpolates linearly between them. Below 0 the curve's
// value at 0 holds, above 128 - 2^-14 its value there. Its error against the exact curve is far below one
// 16-bit step where the curve is smooth, and within two where it has a kink (Video at white).
class CurveLut
{
public:
    explicit CurveLut(const Look& look);

    float operator()(float x) const
    {
        const float t = std::min(std::max(0.0f, x) + kOffset, kTop); // NaN counts as 0
        uint32_t bits;
        std::memcpy(&bits, &t, sizeof bits);
        const uint32_t index = (bits >> kShift) - kFirst;
        const float fraction = float(bits & kFractionMask) * kFractionScale;
        return table[index] + (table[index + 1] - table[index]) * fraction;
    }

private:
    static constexpr int kSamplesPerOctaveBits = 8;
    static constexpr int kShift = 23 - kSamplesPerOctaveBits;
    static constexpr uint32_t kFractionMask = (1u << kShift) - 1;
    static constexpr float kFractionScale = 1.0f / float(1u << kShift);
    static constexpr float kOffset = 1.0f / 16384; // 2^-14
    static constexpr float kTop = 128.0f;          // 2^7
    static constexpr uint32_t kFirst = uint32_t(127 - 14) << kSamplesPerOctaveBits;
    static constexpr uint32_t kLast = uint32_t(127 + 7) << kSamplesPerOctaveBits;

    std::vector<float> table;
};

// The table for a look, shared between decodes with the same curve.
std::shared_ptr<const CurveLut> curveLutFor(const Look& look);

} // namespace standin
