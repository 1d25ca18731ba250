// The development of one pixel in linear light, from its three raw channel values to 16-bit RGBA.
#pragma once

#include "curvelut.h"
#include "develop.h"
#include "gamut.h"

#include <algorithm>
#include <cstdint>
#include <memory>

namespace standin
{

// Everything a look and the sensor levels fix for every pixel of one decode, computed once per frame.
class PixelPipe
{
public:
    PixelPipe(const Look& look, const SensorLevels& levels);

    // r, g, b: the pixel's raw values (demosaiced or binned photosite values, not yet black-corrected).
    [[gnu::always_inline]] void develop(float r, float g, float b, uint16_t* out) const
    {
        const float raw[3] = {r, g, b};
        float lin[3];
        if (!recovery) {
            // A clipped channel's value is at least its clip level, which is at least the lowest one, so the
            // limit alone turns it into the lowest clip level.
            for (int c = 0; c < 3; ++c)
                lin[c] = std::min(std::max(0.0f, raw[c] - black) * scale[c], lowestClip);
        } else {
            recover(raw, lin);
        }
        float y[3];
        if (identity) {
            for (int c = 0; c < 3; ++c)
                y[c] = curve(lin[c]);
        } else {
            for (int c = 0; c < 3; ++c)
                y[c] = curve(matrix.m[c][0] * lin[0] + matrix.m[c][1] * lin[1] + matrix.m[c][2] * lin[2]);
        }
        if (saturate) {
            const float luma = 0.2126f * y[0] + 0.7152f * y[1] + 0.0722f * y[2];
            for (float& v : y)
                v = luma + saturation * (v - luma);
        }
        for (int c = 0; c < 3; ++c)
            out[c] = uint16_t(std::clamp(y[c], 0.0f, 1.0f) * 65535.0f + 0.5f);
        out[3] = 65535;
    }

    // Photosite level at which a channel counts as clipped (for binned values: their mean).
    float whiteLevel() const { return white; }

private:
    void recover(const float raw[3], float lin[3]) const
    {
        bool clipped[3];
        int clippedCount = 0;
        for (int c = 0; c < 3; ++c) {
            clipped[c] = raw[c] >= white;
            clippedCount += clipped[c];
            lin[c] = clipped[c] ? clipLevel[c] : std::max(0.0f, raw[c] - black) * scale[c];
        }
        if (clippedCount == 3) {
            lin[0] = lin[1] = lin[2] = highestClip;
        } else if (clippedCount > 0) {
            float brightest = 0;
            for (int c = 0; c < 3; ++c)
                if (!clipped[c])
                    brightest = std::max(brightest, lin[c]);
            for (int c = 0; c < 3; ++c)
                if (clipped[c])
                    lin[c] = std::max(clipLevel[c], brightest);
        }
    }

    float black, white;
    float scale[3];     // gain / (response * (white - black)): raw above black to white-balanced linear
    float clipLevel[3]; // a clipped channel's linear value, gain / response
    float lowestClip, highestClip;
    bool recovery;
    GamutMatrix matrix;
    bool identity; // the sensor's own gamut: no matrix
    std::shared_ptr<const CurveLut> curveTable;
    const CurveLut& curve;
    bool saturate;
    float saturation;
};

} // namespace standin
