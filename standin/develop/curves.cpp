// The transfer curves of the stand-in's gammas and the custom tone curve built on them.
#include "develop/curves.h"

#include "develop/develop.h"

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

// The sensor's log encoding, y = kLogBase + kLogSlope * log2(x + kLogOffset) up to kLogTop, 1 above: the
// three constants put the sensor's black (x = 0) at 0.09, middle grey (0.18) at 0.40 and kLogTop, six stops
// above grey, at 1. kLogTop is 0.18 x 2^6.0014, chosen so that the curve table (curvelut.h) has a sample
// exactly there and so no error at the kink.
constexpr double kLogTop = 11.53125 - 1.0 / 16384;
constexpr double kLogOffset = 0.025651769872465976;
constexpr double kLogSlope = 0.10322758653855411;
constexpr double kLogBase = 0.6355369243188361;

double sensorLog(double x)
{
    return x >= kLogTop ? 1.0 : kLogBase + kLogSlope * std::log2(x + kLogOffset);
}

// Inverses on the curves' ranges: y below a curve's black gives 0, y at or above 1 the point where it reaches 1.
double inverseVideo(double y)
{
    const double alpha = 1.09929682680944, beta = 0.018053968510807;
    return y < 4.5 * beta ? y / 4.5 : std::pow((y + alpha - 1) / alpha, 1 / 0.45);
}

double inverseFilm(double y)
{
    return (std::exp2((y - 0.09) * std::log2(257.0) / 0.91) - 1) / 32;
}

// Extended Video is Video(v) with v = x (1 + x / 16) / (1 + x), which rises monotonically to 1 at x = 4:
// x is the positive root of x^2 / 16 + (1 - v) x - v = 0.
double inverseExtendedVideo(double y)
{
    const double v = inverseVideo(y);
    return 8 * ((v - 1) + std::sqrt((1 - v) * (1 - v) + v / 4));
}

double inverseSensorLog(double y)
{
    return std::exp2((y - kLogBase) / kLogSlope) - kLogOffset;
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
    return sensorLog(x);
}

double inverseBaseCurve(CurveKind kind, double y)
{
    y = std::min(1.0, y);
    double x = 0;
    switch (kind) {
    case CurveKind::Film:
        x = inverseFilm(y);
        break;
    case CurveKind::Video:
        x = inverseVideo(y);
        break;
    case CurveKind::ExtendedVideo:
        x = y >= 1 ? 4.0 : inverseExtendedVideo(y);
        break;
    case CurveKind::Camera:
        x = inverseSensorLog(y);
        break;
    }
    return std::max(0.0, x);
}

double baseSaturation(CurveKind kind)
{
    return kind == CurveKind::Camera ? kSensorLogSaturation : 1.0;
}

bool isCustom(const Look& look)
{
    return look.gamma == kCustomGamma;
}

CurveKind lookBase(const Look& look)
{
    if (!isCustom(look))
        return curveKind(look.gamma);
    const bool unknownBase = look.customBase.empty() || look.customBase == kCustomGamma;
    return unknownBase ? CurveKind::Film : curveKind(look.customBase);
}

double lookCurve(const Look& look, double x)
{
    const CurveKind base = lookBase(look);
    if (!isCustom(look))
        return baseCurve(base, x);
    return shape(look, std::clamp(baseCurve(base, x), 0.0, 1.0));
}

bool lookSaturates(const Look& look)
{
    const bool customSaturation = isCustom(look) && !same(look.saturation, look.customNeutral.saturation);
    return customSaturation || baseSaturation(lookBase(look)) != 1.0;
}

double lookSaturation(const Look& look)
{
    double s = baseSaturation(lookBase(look));
    if (isCustom(look) && !same(look.saturation, look.customNeutral.saturation))
        s *= std::max(0.0, look.saturation) / std::max(0.05, look.customNeutral.saturation);
    return s;
}

} // namespace standin
