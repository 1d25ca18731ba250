// Per-frame constants of the pixel development: white balance, gain, clip levels, gamut and curve.
#include "develop/pixelpipe.h"

#include "clip/scene.h"
#include "clip/sensor.h"
#include "develop/curves.h"

#include <cmath>

namespace standin
{

namespace
{

double lookGain(const Look& look)
{
    const double isoGain = look.recordedIso > 0 && look.iso > 0 ? look.iso / look.recordedIso : 1.0;
    return std::exp2(look.exposure) * isoGain;
}

} // namespace

PixelPipe::PixelPipe(const Look& look, const SensorLevels& levels)
    : black(float(levels.black)), white(float(std::max(levels.white, levels.black + 1))),
      recovery(look.highlightRecovery), matrix(gamutMatrix(look.gamut)), curveTable(curveLutFor(look)),
      curve(*curveTable), saturate(lookSaturates(look)), saturation(float(lookSaturation(look)))
{
    double response[3];
    sensorResponse(look.kelvin, look.tint, response);
    const double gain = lookGain(look);
    // A scene value v records as v * kSensorGain * response of the range: developed, it is v again.
    for (int c = 0; c < 3; ++c) {
        scale[c] = float(gain / (response[c] * kSensorGain * (white - black)));
        clipLevel[c] = (white - black) * scale[c]; // exactly what an unclipped value reaches at white
    }
    identity = gamutSaturation(look.gamut) == 1.0;
    lowestClip = std::min({clipLevel[0], clipLevel[1], clipLevel[2]});
    highestClip = std::max({clipLevel[0], clipLevel[1], clipLevel[2]});
}

} // namespace standin
