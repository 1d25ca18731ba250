// Turning processing attribute values into the development's look.
#include "sdk/developlook.h"

#include "sdk/clipattributes.h"
#include "sdk/frameattributes.h"
#include "sdk/tonecurve.h"

namespace standin
{

namespace
{

// The array reference admits only a four-character literal with its terminator, so a code of
// another length does not compile. A missing or non-numeric attribute yields the fallback.
double clipNumber(const ClipAttributes& clip, const char (&id)[5], double fallback)
{
    const QJsonValue value = clip.value(fourCC(id));
    return value.isDouble() ? value.toDouble() : fallback;
}

} // namespace

Look developLook(const QJsonObject& description, const ClipAttributes& clip, const FrameAttributes& frame)
{
    Look look;
    look.gamma = clip.value(fourCC("gama")).toString().toStdString();
    look.gamut = clip.value(fourCC("gamt")).toString().toStdString();
    look.highlightRecovery = clipNumber(clip, "hlry", 0) != 0;
    // Each field of look serves as its own fallback, so an absent attribute keeps the default that
    // Look was built with.
    look.contrast = clipNumber(clip, "tcon", look.contrast);
    look.saturation = clipNumber(clip, "tsat", look.saturation);
    look.midpoint = clipNumber(clip, "tmid", look.midpoint);
    look.highlights = clipNumber(clip, "thih", look.highlights);
    look.shadows = clipNumber(clip, "tsha", look.shadows);
    look.whiteLevel = clipNumber(clip, "twit", look.whiteLevel);
    look.blackLevel = clipNumber(clip, "tblk", look.blackLevel);
    // Falls back to 0 rather than to look's own value; the cast drops any fraction.
    look.videoBlackLevel = uint32_t(clipNumber(clip, "tvbl", 0));

    const QString base = clip.customBase();
    look.customBase = base.isEmpty() ? "Blackmagic Design Film" : base.toStdString();
    // The clip's "csgn" wins over the description's generation, and with neither the generation is
    // 0. With 5 in the description, a "csgn" of 4 gives 4.
    const ToneCurveValues neutral =
        toneCurveDefaults(description.value("camera").toString(), QString::fromStdString(look.customBase),
                          uint16_t(clipNumber(clip, "csgn", description.value("generation").toInt())),
                          description.value("toneCurveDefaults").toObject());
    // Matched by position: white level comes before black level, the reverse of GetToneCurve's
    // parameters.
    look.customNeutral = {neutral.contrast, neutral.saturation, neutral.midpoint,   neutral.highlights,
                          neutral.shadows,  neutral.whiteLevel, neutral.blackLevel, neutral.videoBlackLevel};

    look.kelvin = frame.number(fourCC("wbkv"), look.kelvin);
    look.tint = frame.number(fourCC("wbtn"), look.tint);
    look.exposure = frame.number(fourCC("expo"), look.exposure);
    look.iso = frame.number(fourCC("fiso"), look.iso);
    // Taken from the description, so changing "fiso" moves iso but not the recorded value.
    look.recordedIso = description.value("iso").toDouble(look.recordedIso);
    return look;
}

// A level that is absent or not a whole number keeps the default of SensorLevels.
SensorLevels sensorLevels(const QJsonObject& description)
{
    SensorLevels levels;
    levels.black = uint32_t(description.value("blackLevel").toInt(int(levels.black)));
    levels.white = uint32_t(description.value("whiteLevel").toInt(int(levels.white)));
    return levels;
}

} // namespace standin
