// Built-in tone curve defaults and the clip's own overrides of them.
#include "sdk/tonecurve.h"

namespace standin
{

namespace
{

void overrideFrom(const QJsonObject& given, ToneCurveValues* values)
{
    const auto take = [&](const char* key, float* value) {
        const QJsonValue v = given.value(QLatin1String(key));
        if (v.isDouble())
            *value = float(v.toDouble());
    };
    take("contrast", &values->contrast);
    take("saturation", &values->saturation);
    take("midpoint", &values->midpoint);
    take("highlights", &values->highlights);
    take("shadows", &values->shadows);
    take("blackLevel", &values->blackLevel);
    take("whiteLevel", &values->whiteLevel);
    const QJsonValue level = given.value(QLatin1String("videoBlackLevel"));
    if (level.isDouble())
        values->videoBlackLevel = uint16_t(level.toInt());
}

} // namespace

// Film is the neutral curve; the video gammas add contrast and saturation and roll off highlights. Generation
// 5 colour science places the midpoint a little lower; studio and broadcast cameras keep video black levels.
ToneCurveValues toneCurveDefaults(const QString& camera, const QString& gamma, uint16_t generation,
                                  const QJsonObject& clipDefaults)
{
    ToneCurveValues values;
    if (gamma == QLatin1String("Blackmagic Design Extended Video")) {
        values.contrast = 0.25f;
        values.saturation = 1.1f;
        values.highlights = 0.9f;
        values.shadows = 1.1f;
    } else if (gamma == QLatin1String("Blackmagic Design Video")) {
        values.contrast = 0.5f;
        values.saturation = 1.2f;
        values.highlights = 0.8f;
        values.shadows = 1.2f;
    }
    if (generation >= 5)
        values.midpoint = 0.38f;
    if (camera.contains(QLatin1String("Studio")) || camera.contains(QLatin1String("Broadcast")))
        values.videoBlackLevel = 1;
    overrideFrom(clipDefaults.value(gamma).toObject(), &values);
    return values;
}

} // namespace standin
