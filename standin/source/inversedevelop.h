// The stand-in's development run backwards: from a display picture to the sensor signal that develops into it.
#pragma once

#include "develop/curves.h"

#include <QJsonObject>
#include <QString>

#include <cstdint>
#include <string>
#include <vector>

namespace standin
{

// The gamma a look name of the program stands for in a clip with this description: "video", "film" and
// "extended" their base gammas, "camera" the clip's recorded one (refused when that is the custom curve,
// which has no inverse). False with a message for any other name.
bool gammaOfLook(const QString& look, const QJsonObject& description, std::string* gamma, QString* error);

// A picture made for a look is the look's output: developed in that look, the clip gives back the picture's
// code values. Backwards: the picture's code is the look's curve of linear light (its saturation undone
// about the luma axis first), the gamut's saturation undone, then the white balance, exposure and sensor
// gain of the recording: signal counts above the sensor's black. A Rec.709 picture made for the video look
// is thus read through the Rec.709 transfer into scene-linear light.
class InverseDevelopment
{
public:
    // description: the clip's, with defaults (kelvin, tint, exposure, gamut, black and white level).
    InverseDevelopment(const QJsonObject& description, const std::string& gamma);

    // The noise-free signal of the three channels of a 16-bit picture pixel, in counts above black (at most
    // white - black).
    void signal(const uint16_t rgb[3], float out[3]) const;

    // True when each channel's signal depends on that channel alone (no saturation, the sensor's own
    // gamut): channelSignal() then gives it from one table.
    bool channelsIndependent() const { return independent_; }
    float channelSignal(int c, uint16_t code) const { return table_[c][code]; }

    double black() const { return black_; }
    double white() const { return white_; }

private:
    double linearOf(double lookCode) const;

    CurveKind curve_;
    double curveSaturation_, gamutSaturation_;
    double black_, white_, range_;
    double scale_[3];                 // white-balanced linear light to counts above black, per channel
    std::vector<float> inverseCurve_; // code -> linear light
    bool independent_;
    std::vector<float> table_[3]; // source code -> signal, when independent
};

} // namespace standin
