// The development model of the stand-in README in double precision, for tests to predict pixels with.
#pragma once

#include "clip/scene.h"
#include "clip/sensor.h"
#include "develop/develop.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <string>

namespace standin::reference
{

// Predicts developed pixels from raw values with plain double arithmetic. In pixel, raw values
// become linear light through white balance and gain, clipped channels are settled, curve applies
// the look's gamma, camera gammas are made paler, and quantize gives 16-bit codes. The curve
// functions can also be used alone.
inline double film(double x)
{
    return std::min(1.0, 0.09 + 0.91 * std::log2(1 + 32 * x) / std::log2(257.0));
}
inline double filmInverse(double y)
{
    // Undoes film between its ends: 0.09 gives 0 and 1 gives (257 - 1) / 32 = 8. Above x = 8 film
    // is held at 1, so larger values can't be recovered.
    return (std::exp2((y - 0.09) * std::log2(257.0) / 0.91) - 1) / 32;
}
inline double video(double x)
{
    const double alpha = 1.09929682680944, beta = 0.018053968510807;
    return x >= 1 ? 1 : x < beta ? 4.5 * x : alpha * std::pow(x, 0.45) - (alpha - 1);
}
inline double extendedVideo(double x)
{
    // Compresses highlights before the video curve: x = 4 becomes 4 * 1.25 / 5 = 1, so white is
    // reached at 4 and not at 1.
    return video(x * (1 + x / 16) / (1 + x));
}
// The sensor's log: 0.09 at black, 0.40 at grey, 1 about six stops above grey, pale by kLogSaturation.
inline double camera(double x)
{
    const double top = 11.53125 - 1.0 / 16384;
    const double offset = 0.025651769872465976, slope = 0.10322758653855411, base = 0.6355369243188361;
    // The log itself reaches 1 at top, so holding it there leaves no step.
    return x >= top ? 1 : base + slope * std::log2(x + offset);
}
constexpr double kLogSaturation = 0.6;

inline bool isCameraGamma(const std::string& gamma)
{
    // Any name outside these three counts as a camera gamma, matching the fallback in curve.
    return gamma != "Blackmagic Design Film" && gamma != "Blackmagic Design Video" &&
           gamma != "Blackmagic Design Extended Video";
}

inline double curve(const std::string& gamma, double x)
{
    x = std::max(0.0, x);
    if (gamma == "Blackmagic Design Film")
        return film(x);
    if (gamma == "Blackmagic Design Video")
        return video(x);
    if (gamma == "Blackmagic Design Extended Video")
        return extendedVideo(x);
    return camera(x);
}

inline uint16_t quantize(double y)
{
    // Clamping first keeps the cast in range: 1.0 gives 65535.5, floored to 65535.
    return uint16_t(std::floor(std::clamp(y, 0.0, 1.0) * 65535 + 0.5));
}

// One pixel from its raw channel values, for a look on the sensor's own gamut and a non-custom gamma.
inline std::array<uint16_t, 3> pixel(const Look& look, const SensorLevels& levels, const double raw[3])
{
    double response[3];
    sensorResponse(look.kelvin, look.tint, response);
    const double gain = std::exp2(look.exposure) * look.iso / look.recordedIso;
    double lin[3], clip[3];
    bool clipped[3];
    for (int c = 0; c < 3; ++c) {
        // The linear value at which this channel saturates. It differs between channels because
        // each is divided by its own response.
        clip[c] = gain / (response[c] * kSensorGain);
        clipped[c] = raw[c] >= levels.white;
        lin[c] = clipped[c] ? clip[c] : std::max(0.0, raw[c] - levels.black) / (levels.white - levels.black) * clip[c];
    }
    const int count = clipped[0] + clipped[1] + clipped[2];
    if (!look.highlightRecovery) {
        // Cutting every channel at the lowest clip keeps blown highlights neutral: clips of 1.2,
        // 1.0 and 1.5 all end at 1.0.
        for (double& v : lin)
            v = std::min(v, std::min({clip[0], clip[1], clip[2]}));
    } else if (count == 3) {
        lin[0] = lin[1] = lin[2] = std::max({clip[0], clip[1], clip[2]});
    } else if (count > 0) {
        double brightest = 0;
        for (int c = 0; c < 3; ++c)
            if (!clipped[c])
                brightest = std::max(brightest, lin[c]);
        // A clipped channel was at least its clip value, and is raised to the brightest unclipped
        // one if that is higher: clip 1.0 beside 1.4 becomes 1.4.
        for (int c = 0; c < 3; ++c)
            if (clipped[c])
                lin[c] = std::max(clip[c], brightest);
    }
    double y[3];
    for (int c = 0; c < 3; ++c)
        y[c] = curve(look.gamma, lin[c]);
    if (isCameraGamma(look.gamma)) {
        // The weights add up to 1, so greys pass unchanged. This works on curve output, before
        // rounding.
        const double luma = 0.2126 * y[0] + 0.7152 * y[1] + 0.0722 * y[2];
        for (double& v : y)
            v = luma + kLogSaturation * (v - luma);
    }
    return {quantize(y[0]), quantize(y[1]), quantize(y[2])};
}

} // namespace standin::reference
