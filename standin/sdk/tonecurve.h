// The tone curve defaults a camera applies for a gamma and colour science generation.
#pragma once

#include <QJsonObject>
#include <QString>

#include <cstdint>

namespace standin
{

struct ToneCurveValues {
    float contrast = 0;
    float saturation = 1;
    float midpoint = 0.41f;
    float highlights = 1;
    float shadows = 1;
    float blackLevel = 1;
    float whiteLevel = 1;
    uint16_t videoBlackLevel = 0;
};

// The built-in defaults for camera, gamma and generation, then any member of clipDefaults[gamma] (a clip
// description's "toneCurveDefaults": per gamma name, the keys "contrast", "saturation", "midpoint",
// "highlights", "shadows", "blackLevel", "whiteLevel", "videoBlackLevel") in their place.
ToneCurveValues toneCurveDefaults(const QString& camera, const QString& gamma, uint16_t generation,
                                  const QJsonObject& clipDefaults);

} // namespace standin
