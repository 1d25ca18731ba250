// The development of a look undone step by step, with tables over the 16-bit source codes.
#include "source/inversedevelop.h"

#include "clip/recordedvalues.h"
#include "clip/scene.h"
#include "clip/sensor.h"
#include "develop/gamut.h"

#include <algorithm>
#include <cmath>

namespace standin
{

namespace
{

// One entry for each 16-bit code, so a source code indexes the tables directly without a range
// check.
constexpr int kCodes = 65536;

// The weights add up to 1, so a grey's luma is its own value.
double luma(const double v[3])
{
    return 0.2126 * v[0] + 0.7152 * v[1] + 0.0722 * v[2];
}

} // namespace

bool gammaOfLook(const QString& look, const QJsonObject& description, std::string* gamma, QString* error)
{
    if (look == "video")
        *gamma = "Blackmagic Design Video";
    else if (look == "film")
        *gamma = "Blackmagic Design Film";
    else if (look == "extended")
        *gamma = "Blackmagic Design Extended Video";
    else if (look == "camera")
        *gamma = description.value("gamma").toString().toStdString();
    else {
        *error = QStringLiteral("--from-look needs video, film, extended or camera, not \"%1\"").arg(look);
        return false;
    }
    // Only "camera" can lead here, as the other looks set fixed names. *gamma has already been
    // written when this fails.
    if (*gamma == "Blackmagic Design Custom") {
        *error = QStringLiteral("--from-look camera cannot undo the custom tone curve the clip is recorded in");
        return false;
    }
    return true;
}

InverseDevelopment::InverseDevelopment(const QJsonObject& d, const std::string& gamma)
    : curve_(curveKind(gamma)), curveSaturation_(baseSaturation(curve_)),
      gamutSaturation_(gamutSaturation(d.value("gamut").toString().toStdString()))
{
    const RecordedLevels levels = recordedLevels(d);
    white_ = levels.white;
    black_ = levels.black;
    range_ = white_ - black_;
    double response[3];
    sensorResponse(d.value("kelvin").toDouble(kKelvin.fallback), d.value("tint").toDouble(0), response);
    // Exposure counts in stops: +1 gives a gain of 2, which halves scale_, since the development
    // will double the signal again.
    const double gain = std::exp2(d.value("exposure").toDouble(0));
    for (int c = 0; c < 3; ++c)
        scale_[c] = range_ * kSensorGain * response[c] / gain;

    inverseCurve_.resize(kCodes);
    for (int i = 0; i < kCodes; ++i)
        inverseCurve_[i] = float(inverseBaseCurve(curve_, i / 65535.0));
    // Only saturations of exactly 1 leave the channels unmixed. Otherwise table_ stays empty and
    // signal() must take its long path.
    independent_ = curveSaturation_ == 1.0 && gamutSaturation_ == 1.0;
    if (!independent_)
        return;
    for (int c = 0; c < 3; ++c) {
        table_[c].resize(kCodes);
        // Signals are held at range_, the distance from black to white.
        for (int i = 0; i < kCodes; ++i)
            table_[c][i] = float(std::min(range_, double(inverseCurve_[i]) * scale_[c]));
    }
}

// The linear light at which the look's curve gives lookCode, between the table's steps by interpolation.
double InverseDevelopment::linearOf(double lookCode) const
{
    const double at = std::clamp(lookCode, 0.0, 1.0) * 65535.0;
    // The cap keeps i + 1 inside the table: a code of 1.0 gives i = 65534 and f = 1, which is the
    // last entry.
    const int i = std::min(int(at), kCodes - 2);
    const double f = at - i;
    return inverseCurve_[i] + (inverseCurve_[i + 1] - inverseCurve_[i]) * f;
}

// Undoes the steps from the last to the first: the curve's saturation, the curve itself, the
// gamut's saturation, then the scale to sensor signal.
void InverseDevelopment::signal(const uint16_t rgb[3], float out[3]) const
{
    if (independent_) {
        for (int c = 0; c < 3; ++c)
            out[c] = table_[c][rgb[c]];
        return;
    }
    double y[3], lin[3];
    for (int c = 0; c < 3; ++c)
        y[c] = rgb[c] / 65535.0;
    // The look's saturation about the luma axis keeps the luma, so it is undone about the same luma.
    const double yLuma = luma(y);
    // With a saturation of 2, a luma of 0.5 and a channel at 0.7, the channel goes back to 0.6.
    for (int c = 0; c < 3; ++c)
        lin[c] = linearOf(yLuma + (y[c] - yLuma) / curveSaturation_);
    const double linLuma = luma(lin);
    for (int c = 0; c < 3; ++c) {
        // Dividing by a saturation below 1 pushes a channel away from the luma and can take it
        // below zero: 0.02 at luma 0.1 and saturation 0.5 gives -0.06, held at 0.
        const double camera = std::max(0.0, linLuma + (lin[c] - linLuma) / gamutSaturation_);
        out[c] = float(std::min(range_, camera * scale_[c]));
    }
}

} // namespace standin
