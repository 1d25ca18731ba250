// Development of a stand-in mosaic into 16-bit RGBA at one of the four decode scales.
#pragma once

#include "clip/recordedvalues.h"

#include <cstdint>
#include <string>

namespace standin
{

class ClipFile;

enum class DecodeScale { Full = 1, Half = 2, Quarter = 4, Eighth = 8 };

// The output size for a clip of width x height at a scale (full: the clip's size; half: each 2x2 cell one
// pixel; quarter and eighth: further binning), rounded down, at least 1.
void scaledSize(uint32_t width, uint32_t height, DecodeScale scale, uint32_t* outWidth, uint32_t* outHeight);

// Every value the look depends on, taken from the clip and frame processing attributes of one decode.
struct Look {
    std::string gamma = "Blackmagic Design Film";
    std::string gamut = "Blackmagic Design";
    bool highlightRecovery = false;
    double kelvin = kKelvin.fallback;
    double tint = 0;
    double exposure = 0; // stops
    double iso = kIso.fallback;
    double recordedIso = kIso.fallback; // the ISO at which the scene was recorded; iso / recordedIso is the gain
    // Custom tone curve, used when gamma is "Blackmagic Design Custom".
    double contrast = 0, saturation = 1, midpoint = 0.41, highlights = 1, shadows = 1;
    double whiteLevel = 1, blackLevel = 1;
    uint32_t videoBlackLevel = 0;
    // The base curve a custom curve is built on ("Blackmagic Design Film" when unknown).
    std::string customBase = "Blackmagic Design Film";
    // The tone curve values at which a custom curve equals its base curve: the clip's tone curve defaults for
    // the base gamma. The curve's shaping works on the differences to these.
    struct ToneCurveValues {
        double contrast = 0, saturation = 1, midpoint = 0.41, highlights = 1, shadows = 1;
        double whiteLevel = 1, blackLevel = 1;
        uint32_t videoBlackLevel = 0;
    };
    ToneCurveValues customNeutral;
};

struct SensorLevels {
    uint32_t black = uint32_t(kRecordedBlackLevel);
    uint32_t white = uint32_t(kRecordedWhiteLevel);
};

// Decompresses frame frameIndex of clip and develops it into out: outWidth x outHeight x 4 uint16 values
// (R, G, B, A with A = 65535), rows packed, the size that scaledSize() gives. Uses up to threads threads.
// False when the payload cannot be read.
bool developFrame(const ClipFile& clip, uint64_t frameIndex, DecodeScale scale, const Look& look,
                  const SensorLevels& levels, int threads, uint16_t* out);

} // namespace standin
