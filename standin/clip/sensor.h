// The stand-in sensor's colour response, shared by the synthetic scene (which records through it) and the
// development (which undoes it for the chosen white balance).
#pragma once

#include <cmath>

namespace standin
{

// Relative response of the red, green and blue photosites to a white light of the given colour temperature
// (kelvin) and tint. Bluer light (higher kelvin) excites red less and blue more; a positive tint adds green.
// A neutral surface lit at kelvin K records as k * sensorResponse(K); developing with white balance K divides
// by the same response, so it comes out neutral again.
inline void sensorResponse(double kelvin, double tint, double rgb[3])
{
    const double stops = std::log2((kelvin > 1 ? kelvin : 1) / 5600.0);
    rgb[0] = 0.55 * std::exp2(-0.9 * stops);
    rgb[1] = std::exp2(tint / 150.0);
    rgb[2] = 0.72 * std::exp2(0.9 * stops);
}

} // namespace standin
