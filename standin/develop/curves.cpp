// The transfer curves of the stand-in's gammas and the custom tone curve built on them.
#include "curves.h"

#include "develop.h"

#include <algorithm>
#include <cmath>

namespace standin
{

namespace
{

const char kCustomGamma[] = "Blackmagic Design Custom";
constexpr double kNeutralTolerance = 1e-6; // tone curve values travel as 32-bit floats

bool same(double value, double at)
{
    return std::fabs(value - at) < kNeutralTolerance;
}

// value / neutral, both kept positive, so that curve parameters cannot fold the curve over.
double ratio(double value, double neutral)
{
    return std::max(0.05, value) / std::max(0.05, neutral);
}

double video(double x)
{
    if (x >= 1)
        return 1;
    // The constants that make the two pieces meet.
    const double alpha = 1.09929682680944, beta = 0.018053968510807;
    return x < beta ? 4.5 * x : alpha * std::pow(x, 0.45) - (alpha - 1);
}

double film(double x)
{
    return std::min(1.0, 0.09 + 0.91 * std::log2(1 + 32 * x) / std::log2(257.0));
}

double extendedVideo(double x)
{
    return video(x * (1 + x / 16) / (1 + x));
}

double sigmoid(double z)
{
    return 1 / (1 + std::exp(-z));
}

double camera(double x)
{
    const double lo = sigmoid(-6 * 0.45), hi = sigmoid(6 * 0.55);
    return (sigmoid(6 * (film(x) - 0.45)) - lo) / (hi - lo);
}

// The shaping of a custom curve, applied to the base curve's value u in [0, 1]. Each value acts through its
// difference to the neutral one, and each step is skipped where they agree, so that the neutral values
// reproduce the base curve exactly.
double shape(const Look& look, double u)
{
    const Look::ToneCurveValues& at = look.customNeutral;
    const double pivot = std::clamp(look.midpoint, 0.01, 0.99);
    if (!same(look.midpoint, at.midpoint))
        u = std::pow(u, std::log(pivot) / std::log(std::clamp(at.midpoint, 0.01, 0.99)));
    if (!same(look.shadows, at.shadows) && u < pivot)
        u = pivot * std::pow(u / pivot, 1 / ratio(look.shadows, at.shadows));
    if (!same(look.highlights, at.highlights) && u > pivot)
        u = 1 - (1 - pivot) * std::pow((1 - u) / (1 - pivot), ratio(look.highlights, at.highlights));
    if (!same(look.contrast, at.contrast))
        u = std::clamp(pivot + (u - pivot) * ratio(1 + look.contrast, 1 + at.contrast), 0.0, 1.0);
    if (!same(look.blackLevel, at.blackLevel) || !same(look.whiteLevel, at.whiteLevel)) {
        const double black = (look.blackLevel - at.blackLevel) / 2;
        u = black + (ratio(look.whiteLevel, at.whiteLevel) - black) * u;
    }
    if (look.videoBlackLevel != at.videoBlackLevel && look.videoBlackLevel != 0)
        u = (64 + 876 * std::clamp(u, 0.0, 1.0)) / 1023;
    return u;
}

} // namespace

CurveKind curveKind(const std::string& gamma)
{
    if (gamma == "Blackmagic Design Film")
        return CurveKind::Film;
    if (gamma == "Blackmagic Design Video")
        return CurveKind::Video;
    if (gamma == "Blackmagic Design Extended Video")
        return CurveKind::ExtendedVideo;
    return CurveKind::Camera;
}

double baseCurve(CurveKind kind, double x)
{
    x = std::max(0.0, x);
    switch (kind) {
    case CurveKind::Film:
        return film(x);
    case CurveKind::Video:
        return video(x);
    case CurveKind::ExtendedVideo:
        return extendedVideo(x);
    case CurveKind::Camera:
        break;
    }
    return camera(x);
}

bool isCustom(const Look& look)
{
    return look.gamma == kCustomGamma;
}

double lookCurve(const Look& look, double x)
{
    if (!isCustom(look))
        return baseCurve(curveKind(look.gamma), x);
    const bool unknownBase = look.customBase.empty() || look.customBase == kCustomGamma;
    const CurveKind base = unknownBase ? CurveKind::Film : curveKind(look.customBase);
    return shape(look, std::clamp(baseCurve(base, x), 0.0, 1.0));
}

} // namespace standin
