// The development of one pixel in linear light, from its three raw channel values to 16-bit RGBA.
#pragma once

#include "develop/curvelut.h"
#include "develop/develop.h"
#include "develop/gamut.h"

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
        // Written out per channel: small loops here are not unrolled by the compiler, and this runs for every
        // pixel.
        float l0, l1, l2;
        if (!recovery) {
            // A clipped channel's value is at least its clip level, which is at least the lowest one, so the
            // limit alone turns it into the lowest clip level.
            l0 = std::min(std::max(0.0f, r - black) * scale[0], lowestClip);
            l1 = std::min(std::max(0.0f, g - black) * scale[1], lowestClip);
            l2 = std::min(std::max(0.0f, b - black) * scale[2], lowestClip);
        } else {
            const float raw[3] = {r, g, b};
            float lin[3];
            recover(raw, lin);
            l0 = lin[0];
            l1 = lin[1];
            l2 = lin[2];
        }
        float y0, y1, y2;
        if (identity) {
            y0 = curve(l0);
            y1 = curve(l1);
            y2 = curve(l2);
        } else {
            const auto& m = matrix.m;
            y0 = curve(m[0][0] * l0 + m[0][1] * l1 + m[0][2] * l2);
            y1 = curve(m[1][0] * l0 + m[1][1] * l1 + m[1][2] * l2);
            y2 = curve(m[2][0] * l0 + m[2][1] * l1 + m[2][2] * l2);
        }
        if (saturate) {
            const float luma = 0.2126f * y0 + 0.7152f * y1 + 0.0722f * y2;
            y0 = luma + saturation * (y0 - luma);
            y1 = luma + saturation * (y1 - luma);
            y2 = luma + saturation * (y2 - luma);
        }
        out[0] = quantize(y0);
        out[1] = quantize(y1);
        out[2] = quantize(y2);
        out[3] = 65535;
    }

    // Photosite level at which a channel counts as clipped (for binned values: their mean).
    float whiteLevel() const { return white; }

    // Without highlight recovery, gamut matrix or saturation every channel develops on its own, exactly as
    // developChannel() gives it.
    bool channelsIndependent() const { return !recovery && identity && !saturate; }
    uint16_t developChannel(int c, float raw) const
    {
        return quantize(curve(std::min(std::max(0.0f, raw - black) * scale[c], lowestClip)));
    }
    // Everything developChannel() depends on.
    struct ChannelKey {
        std::shared_ptr<const CurveLut> curve; // held, so that its address names this table only
        float black, lowestClip, scale[3];
        bool operator==(const ChannelKey& o) const
        {
            return curve == o.curve && black == o.black && lowestClip == o.lowestClip && scale[0] == o.scale[0] &&
                   scale[1] == o.scale[1] && scale[2] == o.scale[2];
        }
    };
    ChannelKey channelKey() const { return {curveTable, black, lowestClip, {scale[0], scale[1], scale[2]}}; }

private:
    static uint16_t quantize(float y) { return uint16_t(std::min(1.0f, std::max(0.0f, y)) * 65535.0f + 0.5f); }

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
