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

// One base curve at linear value x (0.18 is mid grey, 1 the sensor's white at unit gain). Camera is the
// sensor's log encoding: black at 0.09, grey at 0.40, six stops above grey at 1.
double baseCurve(CurveKind kind, double x);

// The linear value at which a base curve gives y (clamped to the curve's range; never below 0).
double inverseBaseCurve(CurveKind kind, double y);

// The saturation about the luma axis that a base curve's look applies after the curve: the sensor's log
// picture is a flat, pale one, as a camera's log recording is; every other curve keeps its colour (1).
constexpr double kSensorLogSaturation = 0.6;
double baseSaturation(CurveKind kind);

// The saturation a look renders with after its curve: the base curve's, times the custom tone curve's
// saturation relative to its neutral value when a custom curve changes it.
double lookSaturation(const Look& look);
// Whether the look applies a saturation at all (a custom one equal to its neutral value does not).
bool lookSaturates(const Look& look);

// The base curve a look's curve is built on: its gamma's, or for a custom curve the custom base's.
CurveKind lookBase(const Look& look);

// The curve a look renders with: the base curve of its gamma, or for "Blackmagic Design Custom" the tone
// curve shaped from the eight tone curve values on top of the custom base. Saturation is not part of it
// (it mixes channels and is applied per pixel).
double lookCurve(const Look& look, double x);

// True when the look's gamma is "Blackmagic Design Custom".
bool isCustom(const Look& look);

} // namespace standin
