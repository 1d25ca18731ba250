// The default clip description and the per-frame metadata derived from it.
#include "clip/clipformat.h"
#include "clip/recordedvalues.h"

#include <QJsonArray>
#include <QRegularExpression>

#include <cmath>

namespace standin
{

namespace
{

// Callers choose the five shaping values; the three level entries are the same in each curve.
QJsonObject toneCurve(double contrast, double saturation, double midpoint, double highlights, double shadows)
{
    return QJsonObject{{"contrast", contrast},     {"saturation", saturation}, {"midpoint", midpoint},
                       {"highlights", highlights}, {"shadows", shadows},       {"whiteLevel", 1.0},
                       {"blackLevel", 1.0},        {"videoBlackLevel", 0}};
}

// Frames per second of the timecode: the rate rounded to whole frames (23.976 counts as 24, non-drop).
int timecodeBase(double frameRate)
{
    // Rates under 1, infinite or not a number count as 1, because advanceTimecode() divides by the
    // result.
    if (!std::isfinite(frameRate) || frameRate < 1)
        return 1;
    // The cap is applied before the conversion to int, which a huge rate would overflow. 29.97
    // gives 30.
    return int(std::min(1000.0, std::round(frameRate)));
}

} // namespace

QJsonObject defaultDescription()
{
    // These names serve both as list entries and as keys of toneCurveDefaults, so they are written
    // once to keep the two in step.
    const QString film = QStringLiteral("Blackmagic Design Film");
    const QString video = QStringLiteral("Blackmagic Design Video");
    const QString extended = QStringLiteral("Blackmagic Design Extended Video");
    return QJsonObject{
        {"width", 1920},
        {"height", 1080},
        {"frameRate", kRecordedFrameRate},
        {"frameCount", 48},
        {"camera", "Stand-in Cinema Camera 6K"},
        {"generation", 5},
        {"gamma", film},
        {"gamut", "Blackmagic Design"},
        {"lutMode", "Off"},
        {"gammas", QJsonArray{film, video, extended, "Blackmagic Design Custom", "Stand-in Sensor Log"}},
        {"gamuts", QJsonArray{"Blackmagic Design", "Rec.709", "Rec.2020", "DCI-P3"}},
        {"highlightRecovery", 0},
        {"toneCurve", toneCurve(0, 1, 0.41, 1, 1)},
        {"toneCurveDefaults", QJsonObject{{film, toneCurve(0, 1, 0.41, 1, 1)},
                                          {video, toneCurve(0.25, 1.1, 0.45, 0.95, 1.05)},
                                          {extended, toneCurve(0.12, 1.05, 0.43, 1.0, 1.0)}}},
        {"kelvin", int(kKelvin.fallback)},
        {"tint", 0},
        {"exposure", 0.0},
        {"iso", int(kIso.fallback)},
        {"isoChoices", QJsonArray{100, 200, 400, 800, 1600, 3200, 6400, 12800, 25600}},
        {"metadata", QJsonObject{{"camera_id", "SI-0001"},
                                 {"firmware_version", "5.0.1"},
                                 {"reel", "A001"},
                                 {"scene", "1"},
                                 {"take", "1"},
                                 {"lens_type", "35mm Prime"}}},
        {"frameMetadata", QJsonObject{{"timecode", "01:00:00:00"},
                                      {"iso", int(kIso.fallback)},
                                      {"shutter_angle", 180.0},
                                      {"white_balance_kelvin", int(kKelvin.fallback)},
                                      {"white_balance_tint", 0},
                                      {"aperture", "f/2.8"},
                                      {"focal_length", "35mm"}}},
        {"startTimecode", "01:00:00:00"},
        {"blackLevel", int(kRecordedBlackLevel)},
        {"whiteLevel", int(kRecordedWhiteLevel)},
    };
}

// Only whole top-level members are filled in. A description whose toneCurve holds just a contrast
// keeps it that way, and readers of the result must allow for the missing entries.
QJsonObject withDefaults(const QJsonObject& description)
{
    QJsonObject full = description;
    const QJsonObject defaults = defaultDescription();
    for (auto it = defaults.begin(); it != defaults.end(); ++it) {
        // A member that is present counts as given even when its value is null.
        if (!full.contains(it.key()))
            full.insert(it.key(), it.value());
    }
    // The stored per-frame metadata is the first frame's, so that it reads as what the frames report.
    if (full.value("frameMetadata").isObject())
        full.insert("frameMetadata", frameMetadataFor(full, 0));
    return full;
}

QString advanceTimecode(const QString& start, double frameRate, uint64_t frames)
{
    // A semicolon before the frames is accepted as well, but the result is written with a colon,
    // so advancing such a timecode by 0 changes its text.
    static const QRegularExpression pattern(QStringLiteral("^(\\d\\d):(\\d\\d):(\\d\\d)[:;](\\d\\d)$"));
    const QRegularExpressionMatch m = pattern.match(start);
    const uint64_t base = uint64_t(timecodeBase(frameRate));
    // Text that is no timecode comes back unchanged, whatever the number of frames.
    if (!m.hasMatch())
        return start;
    // Frames in 24 hours, where the count wraps: 2073600 at 24 fps.
    const uint64_t day = 24 * 3600 * base;
    // The start as a frame count: 01:00:00:00 at 24 fps is 3600 * 24 = 86400. Fields past their
    // range carry over, so frame 24 at 24 fps becomes the next second.
    uint64_t total =
        ((m.captured(1).toULongLong() * 60 + m.captured(2).toULongLong()) * 60 + m.captured(3).toULongLong()) * base +
        m.captured(4).toULongLong();
    // Both parts are reduced before adding, so that even a huge frame number cannot overflow the
    // sum. One frame after 23:59:59:23 at 24 fps is 00:00:00:00.
    total = (total % day + frames % day) % day;
    // With 30 frames added to 01:00:00:00 at 24 fps the total is 86430, which gives frame 6 of
    // second 3601 and so 01:00:01:06.
    const uint64_t ff = total % base, seconds = total / base;
    return QStringLiteral("%1:%2:%3:%4")
        .arg(seconds / 3600, 2, 10, QChar('0'))
        .arg(seconds / 60 % 60, 2, 10, QChar('0'))
        .arg(seconds % 60, 2, 10, QChar('0'))
        .arg(ff, 2, 10, QChar('0'));
}

QJsonObject frameMetadataFor(const QJsonObject& description, uint64_t index)
{
    // Starts from the stored entries, or from none when the member is missing, and overwrites
    // those that can be derived. withDefaults() relies on this with index 0.
    QJsonObject metadata = description.value("frameMetadata").toObject();
    // These entries repeat recorded values: they always show what the frame's processing attributes report.
    metadata.insert("iso", reportedNumber(description, kIso));
    metadata.insert("white_balance_kelvin", reportedNumber(description, kKelvin));
    metadata.insert("white_balance_tint", reportedNumber(description, kTint));
    // Without a start timecode as text, a timecode stored in frameMetadata stays as it is and is
    // the same for each index.
    const QJsonValue start = description.value("startTimecode");
    if (start.isString())
        metadata.insert("timecode",
                        advanceTimecode(start.toString(), description.value("frameRate").toDouble(), index));
    return metadata;
}

} // namespace standin
