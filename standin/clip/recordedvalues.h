// The recorded numbers of a clip description and the ranges the stand-in reports them in, shared by the SDK
// library's attribute tables, the frame metadata and brawclip's check of a clip it is asked to write.
#pragma once

#include <QJsonObject>

namespace standin
{

struct RecordedNumber {
    const char* key;   // member of the description ("toneCurve" members for the tone curve's)
    char attribute[5]; // the processing attribute that reports it
    double fallback;   // reported when the description has no number there (tone curve: unused, see tonecurve.h)
    double min, max;   // the attribute's range; a value outside it is reported at the nearer end
    bool whole;        // reported as an integer, without the fraction
};

// Frame processing attributes.
constexpr RecordedNumber kKelvin{"kelvin", "wbkv", 5600, 2000, 50000, true};
constexpr RecordedNumber kTint{"tint", "wbtn", 0, -50, 50, true};
constexpr RecordedNumber kExposure{"exposure", "expo", 0, -5, 5, false}; // stops
// The ISO's reported range is its list ("isoChoices" with the recorded ISO); this is only the type's.
constexpr RecordedNumber kIso{"iso", "fiso", 800, 0, 4294967295.0, true};

// Clip processing attributes.
constexpr RecordedNumber kGeneration{"generation", "csgn", 5, 1, 5, true};
constexpr RecordedNumber kHighlightRecovery{"highlightRecovery", "hlry", 0, 0, 1, true};

// Members of "toneCurve".
constexpr RecordedNumber kToneContrast{"contrast", "tcon", 0, 0, 2, false};
constexpr RecordedNumber kToneSaturation{"saturation", "tsat", 0, 0, 2, false};
constexpr RecordedNumber kToneMidpoint{"midpoint", "tmid", 0, 0, 1, false};
constexpr RecordedNumber kToneHighlights{"highlights", "thih", 0, 0, 2, false};
constexpr RecordedNumber kToneShadows{"shadows", "tsha", 0, 0, 2, false};
constexpr RecordedNumber kToneWhiteLevel{"whiteLevel", "twit", 0, 0, 2, false};
constexpr RecordedNumber kToneBlackLevel{"blackLevel", "tblk", 0, 0, 2, false};
constexpr RecordedNumber kToneVideoBlackLevel{"videoBlackLevel", "tvbl", 0, 0, 1, true};
constexpr const RecordedNumber* kToneCurveNumbers[] = {
    &kToneContrast, &kToneSaturation, &kToneMidpoint,   &kToneHighlights,
    &kToneShadows,  &kToneWhiteLevel, &kToneBlackLevel, &kToneVideoBlackLevel,
};

// Sensor levels of the 12-bit mosaic ("blackLevel" below "whiteLevel"), and the levels a description without
// them records.
constexpr double kMaxSensorLevel = 4095;
constexpr double kRecordedWhiteLevel = kMaxSensorLevel;
constexpr double kRecordedBlackLevel = 256;

// The sensor levels a description records (the defaults where it has none), white kept inside
// [1, kMaxSensorLevel] and black inside [0, white - 1].
struct RecordedLevels {
    double black, white;
};
RecordedLevels recordedLevels(const QJsonObject& description);

// Frames per second of a description without "frameRate".
constexpr double kRecordedFrameRate = 24;

// The value the clip reports for n: the description's number (n's fallback when there is none), kept inside
// n's range, without its fraction when n is whole.
double reportedNumber(const QJsonObject& description, const RecordedNumber& n);

} // namespace standin
