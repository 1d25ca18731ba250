// The facts of a clip description that the file layout depends on, checked against their limits.
#include "clip/clipfacts.h"

#include "clip/recordedvalues.h"

#include <QJsonArray>

#include <cfloat>
#include <cmath>

namespace standin
{

namespace
{

// Turns a clip's JSON description into ClipFacts, stopping at the first value that is refused.
// readClipFacts() takes the picture's size, frame count and rate, then the optional audio and gyro
// objects, and last the recorded values, which are checked but not stored. The facts are filled in
// along the way, so after a false return they may be partly written.
constexpr uint32_t kMaxSampleRate = 768000;
constexpr uint32_t kMaxChannels = 64;

// The key is required, since an absent one reads as undefined and wholeNumber() refuses that. The
// prefix is used only in the message, to name a nested key such as audio.channels.
bool field(const QJsonObject& object, const char* key, double max, uint64_t* out, QString* error,
           const char* prefix = "")
{
    if (wholeNumber(object.value(key), max, out))
        return true;
    *error =
        QStringLiteral("description \"%1%2\" must be a whole number from 0 to %3").arg(prefix, key).arg(max, 0, 'f', 0);
    return false;
}

bool readAudio(const QJsonObject& audio, ClipFacts* facts, QString* error)
{
    uint64_t rate = 0, channels = 0, depth = 0;
    // The limits passed here make the narrowing to 32 bits below lossless. They let 0 through,
    // which the next check refuses for all but the sample count.
    if (!field(audio, "sampleRate", kMaxSampleRate, &rate, error, "audio.") ||
        !field(audio, "channels", kMaxChannels, &channels, error, "audio.") ||
        !field(audio, "bitDepth", 24, &depth, error, "audio.") ||
        !field(audio, "sampleCount", UINT32_MAX, &facts->sampleCount, error, "audio."))
        return false;
    if (rate == 0 || channels == 0 || (depth != 16 && depth != 24)) {
        *error = QStringLiteral("description \"audio\" needs a sample rate, channels and a bit depth of 16 or 24");
        return false;
    }
    facts->hasAudio = true;
    facts->sampleRate = uint32_t(rate);
    facts->channels = uint32_t(channels);
    facts->bitDepth = uint32_t(depth);
    return true;
}

bool readGyro(const QJsonObject& gyro, ClipFacts* facts, QString* error)
{
    uint64_t size = 0;
    // Only the type of the rate is checked here; its value is not kept in the facts.
    if (!gyro.value("rate").isDouble()) {
        *error = QStringLiteral("description \"gyro.rate\" must be a number");
        return false;
    }
    if (!field(gyro, "count", UINT32_MAX, &facts->gyroCount, error, "gyro.") ||
        !field(gyro, "size", 65536, &size, error, "gyro."))
        return false;
    facts->hasGyro = true;
    facts->gyroSize = uint32_t(size);
    return true;
}

// Recorded values no camera can have are refused: beyond these bounds the numbers would overflow the
// attributes' integer types (an ISO of 1e30) or make the levels meaningless (a white level at or below black).
constexpr double kMaxLevel = 65535;

struct Bounds {
    const char* key;
    double min, max;
};
constexpr Bounds kRecordedNumbers[] = {{"kelvin", 1000, 100000}, {"tint", -1000, 1000}, {"exposure", -100, 100}};

bool wholeIn(const QJsonValue& value, double min, double max)
{
    const double v = value.toDouble();
    return value.isDouble() && v >= min && v <= max && v == std::floor(v);
}

bool readRecordedValues(const QJsonObject& description, QString* error)
{
    for (const Bounds& bounds : kRecordedNumbers) {
        const QJsonValue value = description.value(bounds.key);
        const double v = value.toDouble();
        // An absent key is accepted, but a JSON null is not: it is neither undefined nor a number.
        if (!value.isUndefined() && !(value.isDouble() && v >= bounds.min && v <= bounds.max)) {
            *error = QStringLiteral("description \"%1\" must be a number from %2 to %3")
                         .arg(bounds.key)
                         .arg(bounds.min)
                         .arg(bounds.max);
            return false;
        }
    }
    const QJsonValue iso = description.value("iso");
    bool isoValid = iso.isUndefined() || wholeIn(iso, 1, kMaxRecordedIso);
    const QJsonValue choices = description.value("isoChoices");
    isoValid = isoValid && (choices.isUndefined() || choices.isArray());
    // An absent list converts to an empty array, so the loop does not run and the key stays
    // optional.
    for (const QJsonValue& choice : choices.toArray())
        isoValid = isoValid && wholeIn(choice, 1, kMaxRecordedIso);
    if (!isoValid) {
        *error = QStringLiteral("description \"iso\" and \"isoChoices\" must be whole numbers from 1 to %1")
                     .arg(kMaxRecordedIso, 0, 'f', 0);
        return false;
    }
    const QJsonValue black = description.value("blackLevel"), white = description.value("whiteLevel");
    // A level that is absent is replaced by its recorded default in the comparison, so a
    // description giving only one of the two is still held against the other. Black stops at 65534
    // to leave room for a white of 65535.
    const bool levelsValid = (black.isUndefined() || wholeIn(black, 0, kMaxLevel - 1)) &&
                             (white.isUndefined() || wholeIn(white, 1, kMaxLevel)) &&
                             white.toDouble(kRecordedWhiteLevel) > black.toDouble(kRecordedBlackLevel);
    if (!levelsValid) {
        *error = QStringLiteral("description \"blackLevel\" and \"whiteLevel\" must be whole numbers, black "
                                "below white, white at most %1")
                     .arg(kMaxLevel, 0, 'f', 0);
        return false;
    }
    return true;
}

} // namespace

bool wholeNumber(const QJsonValue& value, double max, uint64_t* out)
{
    if (!value.isDouble())
        return false;
    const double v = value.toDouble();
    // Written as a negation so that NaN is refused too. The range is settled before the cast,
    // because converting a double that does not fit the integer type is undefined.
    if (!(v >= 0 && v <= max) || v != std::floor(v))
        return false;
    *out = uint64_t(v);
    return true;
}

bool readClipFacts(const QJsonObject& description, ClipFacts* facts, QString* error)
{
    // An empty error is how the audio and gyro branches below tell a value that is no object from
    // one whose reader has already written a message, so old text must not remain.
    error->clear();
    uint64_t width = 0, height = 0;
    if (!field(description, "width", kMaxSide, &width, error) ||
        !field(description, "height", kMaxSide, &height, error) ||
        !field(description, "frameCount", double(kMaxFrames), &facts->frameCount, error))
        return false;
    // The sides are at most 32768 each, so the 64-bit product cannot overflow. The area is the
    // tighter limit: 32768x8192 is exactly 2^28 and passes, 32768x8193 does not.
    if (width == 0 || height == 0 || width * height > kMaxArea) {
        *error = QStringLiteral("description size %1x%2 is out of range").arg(width).arg(height);
        return false;
    }
    facts->width = uint32_t(width);
    facts->height = uint32_t(height);
    const double givenRate = description.value("frameRate").toDouble(-1);
    // Compared with FLT_MAX before the cast, as a larger double has no defined conversion to
    // float. A tiny rate such as 1e-50 rounds to 0 here and is refused by the next check.
    const float rate = givenRate > 0 && givenRate <= FLT_MAX ? float(givenRate) : -1.0f;
    if (!(rate > 0) || !std::isfinite(rate)) {
        *error = QStringLiteral("description \"frameRate\" must be a positive number");
        return false;
    }
    facts->frameRate = rate;
    const QJsonValue audio = description.value("audio");
    if (!audio.isUndefined() && !(audio.isObject() && readAudio(audio.toObject(), facts, error))) {
        if (error->isEmpty())
            *error = QStringLiteral("description \"audio\" must be an object");
        return false;
    }
    const QJsonValue gyro = description.value("gyro");
    if (!gyro.isUndefined() && !(gyro.isObject() && readGyro(gyro.toObject(), facts, error))) {
        if (error->isEmpty())
            *error = QStringLiteral("description \"gyro\" must be an object");
        return false;
    }
    return readRecordedValues(description, error);
}

} // namespace standin
