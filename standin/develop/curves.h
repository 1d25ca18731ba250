// The transfer curves of the stand-in's gammas: scene-linear light in, a display value in [0, 1] out.
#pragma once

#include <string>

namespace standin
{

struct Look;

// Which built-in curve a gamma name selects.
enum class CurveKind { Film, Video, ExtendedVideo, Camera };

// The four names the program writes map to their curves; "Blackmagic Design Custom" and every other name
// (a camera's own gamma) map to Camera, except that the custom curve is built on look.customBase.
CurveKind curveKind(const std::string& gamma);

// One base curve at linear value x (0.18 is mid grey, 1 the sensor's white at unit gain).
double baseCurve(CurveKind kind, double x);

// The curve a look renders with: the base curve of its gamma, or for "Blackmagic Design Custom" the tone
// curve shaped from the eight tone curve values on top of the custom base. Saturation is not part of it
// (it mixes channels and is applied per pixel).
double lookCurve(const Look& look, double x);

// True when the look's gamma is "Blackmagic Design Custom".
bool isCustom(const Look& look);

} // namespace standin
