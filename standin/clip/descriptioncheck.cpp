// The check that a clip description reads back as it describes itself, before a clip is written from it.
#include "clip/descriptioncheck.h"

#include "clip/clipfacts.h"
#include "clip/clipformat.h"
#include "clip/recordedvalues.h"

#include <QJsonArray>
#include <QRegularExpression>

#include <cmath>

namespace standin
{

namespace
{

// The ISO's own check: a recorded ISO of 0 would be reported, but no frame is exposed at it; the top is the one
// the reader holds every recorded clip to, so that one range decides.
constexpr RecordedNumber kRecordedIso{kIso.key, "fiso", kIso.fallback, 1, kMaxRecordedIso, true};
// The frame count as the layout takes it: at least one frame to read.
constexpr RecordedNumber kFrameCount{"frameCount", "", 0, 1, double(kMaxFrames), true};

// A member's value as a message shows it.
QString shown(const QJsonValue& value)
{
    // Containers are named rather than printed, which keeps messages short; null and missing
    // members both end up as nothing.
    switch (value.type()) {
    case QJsonValue::String:
        return QStringLiteral("\"%1\"").arg(value.toString());
    case QJsonValue::Double:
        // 17 digits tell any two doubles apart, so a value just past a limit is not rounded in the
        // message to look like the limit itself.
        return QString::number(value.toDouble(), 'g', 17);
    case QJsonValue::Bool:
        return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case QJsonValue::Array:
        return QStringLiteral("an array");
    case QJsonValue::Object:
        return QStringLiteral("an object");
    default:
        return QStringLiteral("nothing");
    }
}

// The override is looked up by the attribute's code, not by the member's key. A description
// without attributes overrides nothing.
bool overridden(const QJsonObject& d, const char* attribute)
{
    return d.value("attributes").toObject().contains(QLatin1String(attribute));
}

// Checks one member against its range, both ends included. The name is passed apart from the key
// because the message may need a longer one, such as toneCurve.contrast.
bool number(const QJsonObject& object, const RecordedNumber& n, const QString& name, QString* error)
{
    const QJsonValue value = object.value(QLatin1String(n.key));
    const double v = value.toDouble();
    if (value.isDouble() && v >= n.min && v <= n.max && (!n.whole || v == std::floor(v)))
        return true;
    *error = QStringLiteral("\"%1\" must be %2 from %3 to %4, not %5")
                 .arg(name, n.whole ? QStringLiteral("a whole number") : QStringLiteral("a number"))
                 .arg(n.min, 0, 'g', 12)
                 .arg(n.max, 0, 'g', 12)
                 .arg(shown(value));
    return false;
}

bool recordedNumbers(const QJsonObject& d, QString* error)
{
    // The ISO is checked with the narrower range declared above, not with kIso, so 0 is refused.
    for (const RecordedNumber* n : {&kKelvin, &kTint, &kExposure, &kRecordedIso, &kGeneration, &kHighlightRecovery}) {
        if (!overridden(d, n->attribute) && !number(d, *n, QLatin1String(n->key), error))
            return false;
    }
    if (!overridden(d, kIso.attribute)) {
        for (const QJsonValue& choice : d.value("isoChoices").toArray()) {
            // Each choice is wrapped in an object under the ISO's key so that number() can judge
            // it by the same range as the recorded ISO. One choice of 0 refuses the description.
            if (!number(QJsonObject{{kIso.key, choice}}, kRecordedIso, QStringLiteral("isoChoices"), error))
                return false;
        }
    }
    const QJsonValue curve = d.value("toneCurve");
    // Tested first because toObject() would turn another type into an empty object, and the loop
    // below would then find nothing to check.
    if (!curve.isObject()) {
        *error = QStringLiteral("\"toneCurve\" must be an object, not %1").arg(shown(curve));
        return false;
    }
    for (const RecordedNumber* n : kToneCurveNumbers) {
        const QString name = QStringLiteral("toneCurve.") + QLatin1String(n->key);
        // A member missing from the curve is accepted: withDefaults() does not fill in the inside
        // of an object that was given.
        if (curve.toObject().contains(QLatin1String(n->key)) && !overridden(d, n->attribute) &&
            !number(curve.toObject(), *n, name, error))
            return false;
    }
    return true;
}

// The recorded choice must be a member of the clip's own list, which holds only names.
bool choice(const QJsonObject& d, const char* key, const char* listKey, const char* attribute, QString* error)
{
    if (overridden(d, attribute))
        return true;
    const QJsonValue list = d.value(QLatin1String(listKey));
    QStringList names;
    // An entry that is not text turns into an empty string here, so the test below for an empty
    // name catches numbers and nested values as well.
    for (const QJsonValue& name : list.toArray())
        names.append(name.toString());
    // The list is judged before the choice, so a faulty list is reported as such and not as a
    // choice missing from it.
    if (!list.isArray() || names.contains(QString()) || names.isEmpty()) {
        *error = QStringLiteral("\"%1\" must be a list of names, not %2").arg(QLatin1String(listKey), shown(list));
        return false;
    }
    const QJsonValue value = d.value(QLatin1String(key));
    // Names are compared exactly, including upper and lower case.
    if (value.isString() && names.contains(value.toString()))
        return true;
    *error = QStringLiteral("\"%1\" %2 is not among the clip's own \"%3\" (%4)")
                 .arg(QLatin1String(key), shown(value), QLatin1String(listKey), names.join(QStringLiteral(", ")));
    return false;
}

// Checks only the types of these members; their contents are left open, so an empty camera name
// passes.
bool texts(const QJsonObject& d, QString* error)
{
    for (const char* key : {"camera", "lutMode"}) {
        if (!d.value(QLatin1String(key)).isString()) {
            *error = QStringLiteral("\"%1\" must be text, not %2").arg(QLatin1String(key), shown(d.value(key)));
            return false;
        }
    }
    for (const char* key : {"metadata", "frameMetadata"}) {
        if (!d.value(QLatin1String(key)).isObject()) {
            *error = QStringLiteral("\"%1\" must be an object, not %2").arg(QLatin1String(key), shown(d.value(key)));
            return false;
        }
    }
    return true;
}

bool startTimecode(const QJsonObject& d, QString* error)
{
    // Stricter than the pattern in advanceTimecode(): a semicolon before the frames is refused,
    // since it would be reported back as a colon.
    static const QRegularExpression pattern(QStringLiteral("^\\d\\d:\\d\\d:\\d\\d:\\d\\d$"));
    const QJsonValue start = d.value("startTimecode");
    const double rate = d.value("frameRate").toDouble();
    // The pattern only looks at digits; advancing by 0 frames finds fields out of range, because
    // they carry over. At 24 fps 01:00:00:24 comes back as 01:00:01:00 and 24:00:00:00 as
    // 00:00:00:00, so both differ from the start and are refused.
    if (start.isString() && pattern.match(start.toString()).hasMatch() &&
        advanceTimecode(start.toString(), rate, 0) == start.toString())
        return true;
    *error = QStringLiteral("\"startTimecode\" must be HH:MM:SS:FF below 24:00:00:00 with fewer frames than the "
                            "rate rounded to whole frames (%1), not %2")
                 .arg(rate >= 1 ? std::round(rate) : 1)
                 .arg(shown(start));
    return false;
}

bool sensorLevels(const QJsonObject& d, QString* error)
{
    // White goes first because the range for black is built from it.
    const RecordedNumber white{"whiteLevel", "", 0, 1, kMaxSensorLevel, true};
    if (!number(d, white, QStringLiteral("whiteLevel"), error))
        return false;
    // Black may reach one below white: with white at 4000 it may be 0 to 3999, and with white at 1
    // only 0. The lower limit of 1 for white keeps this range from being empty.
    const RecordedNumber black{"blackLevel", "", 0, 0, d.value("whiteLevel").toDouble() - 1, true};
    return number(d, black, QStringLiteral("blackLevel"), error);
}

} // namespace

bool checkReadsAsDescribed(const QJsonObject& description, QString* error)
{
    // Checked on a filled-in copy, so a description that leaves members out is judged by their
    // defaults and the caller's own object stays as it was.
    const QJsonObject d = withDefaults(description);
    // The checks stop at the first failure, so this order decides which fault is named when there
    // are several. startTimecode() depends on the frame rate but does not judge it.
    return number(d, kFrameCount, QStringLiteral("frameCount"), error) && choice(d, "gamma", "gammas", "gama", error) &&
           choice(d, "gamut", "gamuts", "gamt", error) && texts(d, error) && recordedNumbers(d, error) &&
           startTimecode(d, error) && sensorLevels(d, error);
}

} // namespace standin
