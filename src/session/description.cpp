// The clip description and the clip-level RAW look, and the Session's access to clip processing attributes.
#include "session/conversions.h"
#include "session/session.h"
#include "session/sessionmessages.h"

#include <QJsonValue>

#include <cmath>
#include <stdexcept>
#include <vector>

namespace
{

const QString kCustomGamma = QStringLiteral("Blackmagic Design Custom");
// More allowed values than any attribute has is taken as a broken answer, not allocated.
constexpr uint32_t kMaxChoices = 128;

// An attribute's current value as JSON; null when it cannot be read.
QJsonValue attributeValue(IBlackmagicRawClipProcessingAttributes* attributes, uint32_t id)
{
    VariantGuard value;
    if (attributes->GetClipAttribute(id, &value) < 0)
        return QJsonValue();
    return jsonValue(*value);
}

// A block of Variants, each prepared and cleared, laid out as the SDK's list calls want them.
class VariantArray
{
public:
    explicit VariantArray(uint32_t count) : items(count)
    {
        for (Variant& item : items)
            VariantInit(&item);
    }
    VariantArray(const VariantArray&) = delete;
    VariantArray& operator=(const VariantArray&) = delete;
    ~VariantArray()
    {
        for (Variant& item : items)
            VariantClear(&item);
    }
    Variant* data() { return items.data(); }
    const Variant& operator[](size_t index) const { return items[index]; }

private:
    std::vector<Variant> items;
};

// The base gamma each standard mode switches to; null for "camera", which keeps the recorded one.
QString baseGamma(const QString& baseMode)
{
    if (baseMode == QLatin1String("camera"))
        return QString();
    if (baseMode == QLatin1String("extended"))
        return QStringLiteral("Blackmagic Design Extended Video");
    if (baseMode == QLatin1String("film"))
        return QStringLiteral("Blackmagic Design Film");
    if (baseMode == QLatin1String("video"))
        return QStringLiteral("Blackmagic Design Video");
    throw std::runtime_error(sessionmessages::kUnknownMode);
}

// The eight tone curve values in the order GetToneCurve hands them out, preset as before that call.
struct ToneCurve {
    float contrast = 0;
    float saturation = 1;
    float midpoint = 0.41f;
    float highlights = 1;
    float shadows = 1;
    float blackLevel = 1;
    float whiteLevel = 1;
    uint16_t videoBlackLevel = 0;
};

// The user's tone curve changes; absent or non-numeric members count as no change.
struct CurveSettings {
    explicit CurveSettings(const QJsonObject& settings)
        : contrast(settings.value(QLatin1String("contrast")).toDouble(0)),
          highlights(settings.value(QLatin1String("highlights")).toDouble(0)),
          shadows(settings.value(QLatin1String("shadows")).toDouble(0)),
          whites(settings.value(QLatin1String("whites")).toDouble(0)),
          blacks(settings.value(QLatin1String("blacks")).toDouble(0)),
          saturation(settings.value(QLatin1String("saturation")).toDouble(100))
    {
    }
    bool neutral() const
    {
        return contrast == 0 && highlights == 0 && shadows == 0 && whites == 0 && blacks == 0 && saturation == 100;
    }
    double contrast, highlights, shadows, whites, blacks, saturation;
};

// A clip already in the custom gamma carries its own curve: each value it reads back with the right kind
// replaces the SDK default.
void adoptClipCurve(IBlackmagicRawClipProcessingAttributes* attributes, ToneCurve& curve)
{
    const struct {
        uint32_t id;
        float* value;
    } floats[] = {
        {blackmagicRawClipProcessingAttributeToneCurveContrast, &curve.contrast},
        {blackmagicRawClipProcessingAttributeToneCurveSaturation, &curve.saturation},
        {blackmagicRawClipProcessingAttributeToneCurveMidpoint, &curve.midpoint},
        {blackmagicRawClipProcessingAttributeToneCurveHighlights, &curve.highlights},
        {blackmagicRawClipProcessingAttributeToneCurveShadows, &curve.shadows},
        {blackmagicRawClipProcessingAttributeToneCurveBlackLevel, &curve.blackLevel},
        {blackmagicRawClipProcessingAttributeToneCurveWhiteLevel, &curve.whiteLevel},
    };
    for (const auto& entry : floats) {
        const QJsonValue value = attributeValue(attributes, entry.id);
        if (value.isDouble())
            *entry.value = float(value.toDouble());
    }
    // The video black level must be a whole number in the signed 32-bit range; its low 16 bits are kept.
    const QJsonValue video = attributeValue(attributes, blackmagicRawClipProcessingAttributeToneCurveVideoBlackLevel);
    if (!video.isDouble())
        return;
    const double level = video.toDouble();
    if (std::trunc(level) == level && level >= -2147483648.0 && level <= 2147483647.0)
        curve.videoBlackLevel = uint16_t(uint32_t(int32_t(level)) & 0xFFFFu);
}

void applyBaseMode(Session& session, const QString& baseMode)
{
    const QString gamma = baseGamma(baseMode);
    if (gamma.isNull())
        return;
    if (!session.info.value(QLatin1String("gammas")).toArray().contains(QJsonValue(gamma)))
        throw std::runtime_error(sessionmessages::kGammaNotSupported);
    session.setString(blackmagicRawClipProcessingAttributeGamma, gamma);
    session.setString(blackmagicRawClipProcessingAttributeLUTMode, QStringLiteral("Disabled"));
}

// The SDK's curve for this camera, gamma and generation, or the clip's own when it already has a custom one.
ToneCurve baseCurve(Session& session, SdkRef<IBlackmagicRawToneCurve>& toneCurve)
{
    IBlackmagicRawClipProcessingAttributes* attributes = session.clipAttributes.get();
    const QString gamma = attributeValue(attributes, blackmagicRawClipProcessingAttributeGamma).toString();
    ToneCurve curve;
    requireObject(session.codec->QueryInterface(IID_IBlackmagicRawToneCurve, toneCurve.outVoid()), toneCurve,
                  "RAW tone curve interface");
    {
        const Str camera(session.info.value(QLatin1String("camera")).toString());
        const Str gammaName(gamma);
        const auto generation = uint16_t(session.info.value(QLatin1String("generation")).toInteger(0));
        require(toneCurve->GetToneCurve(camera.get(), gammaName.get(), generation, &curve.contrast, &curve.saturation,
                                        &curve.midpoint, &curve.highlights, &curve.shadows, &curve.blackLevel,
                                        &curve.whiteLevel, &curve.videoBlackLevel),
                "RAW tone curve defaults");
    }
    if (gamma == kCustomGamma)
        adoptClipCurve(attributes, curve);
    return curve;
}

void applyToneCurve(Session& session)
{
    const CurveSettings change(session.settings);
    if (change.neutral())
        return;
    SdkRef<IBlackmagicRawToneCurve> toneCurve;
    const ToneCurve curve = baseCurve(session, toneCurve);
    session.setString(blackmagicRawClipProcessingAttributeGamma, kCustomGamma);
    const struct {
        uint32_t id;
        double value;
    } writes[] = {
        {blackmagicRawClipProcessingAttributeToneCurveContrast, double(curve.contrast) + change.contrast / 200},
        {blackmagicRawClipProcessingAttributeToneCurveSaturation, change.saturation * double(curve.saturation) / 100},
        {blackmagicRawClipProcessingAttributeToneCurveMidpoint, double(curve.midpoint)},
        {blackmagicRawClipProcessingAttributeToneCurveHighlights, double(curve.highlights) + change.highlights / 100},
        {blackmagicRawClipProcessingAttributeToneCurveShadows, double(curve.shadows) + change.shadows / 100},
        {blackmagicRawClipProcessingAttributeToneCurveWhiteLevel, double(curve.whiteLevel) + change.whites / 100},
        {blackmagicRawClipProcessingAttributeToneCurveBlackLevel, double(curve.blackLevel) + change.blacks / 100},
        {blackmagicRawClipProcessingAttributeToneCurveVideoBlackLevel, double(curve.videoBlackLevel)},
    };
    for (const auto& write : writes)
        session.clipNumber(write.id, write.value);
}

} // namespace

void Session::describeAndApplyLook(const QString& baseMode)
{
    IBlackmagicRawClipProcessingAttributes* attributes = clipAttributes.get();
    {
        Str camera;
        clip->GetCameraType(camera.out());
        info = QJsonObject{
            {QStringLiteral("backend"), backend},
            {QStringLiteral("device"), deviceName},
            {QStringLiteral("width"), qint64(width)},
            {QStringLiteral("height"), qint64(height)},
            {QStringLiteral("fps"), double(frameRate)},
            {QStringLiteral("frames"), double(frameCount)},
            {QStringLiteral("camera"), text(camera.get())},
            {QStringLiteral("gamma"), attributeValue(attributes, blackmagicRawClipProcessingAttributeGamma)},
            {QStringLiteral("gamut"), attributeValue(attributes, blackmagicRawClipProcessingAttributeGamut)},
            {QStringLiteral("generation"),
             attributeValue(attributes, blackmagicRawClipProcessingAttributeColorScienceGen)},
            {QStringLiteral("gammas"), choices(blackmagicRawClipProcessingAttributeGamma)},
            {QStringLiteral("gamuts"), choices(blackmagicRawClipProcessingAttributeGamut)},
            {QStringLiteral("lutMode"), attributeValue(attributes, blackmagicRawClipProcessingAttributeLUTMode)},
        };
    }
    applyBaseMode(*this, baseMode);
    if (!settings.isEmpty()) {
        const QJsonValue recovery = settings.value(QLatin1String("recovery"));
        if (!recovery.isUndefined())
            clipNumber(blackmagicRawClipProcessingAttributeHighlightRecovery, recovery == QJsonValue(true) ? 1 : 0);
        applyToneCurve(*this);
    }
    SdkRef<IBlackmagicRawClipAudio> audio;
    info.insert(QStringLiteral("audio"), clip->QueryInterface(IID_IBlackmagicRawClipAudio, audio.outVoid()) >= 0);
    info.insert(QStringLiteral("outputGamma"), attributeValue(attributes, blackmagicRawClipProcessingAttributeGamma));
}

QJsonArray Session::choices(uint32_t id)
{
    QJsonArray result;
    uint32_t count = 0;
    bool readOnly = false;
    IBlackmagicRawClipProcessingAttributes* attributes = clipAttributes.get();
    // An empty list is not asked for again: a second call without entries would be a count query once more.
    if (attributes->GetClipAttributeList(id, nullptr, &count, &readOnly) < 0 || count == 0 || count > kMaxChoices)
        return result;
    VariantArray entries(count);
    uint32_t filled = count;
    if (attributes->GetClipAttributeList(id, entries.data(), &filled, &readOnly) >= 0)
        for (uint32_t i = 0; i < filled && i < count; ++i)
            result.append(jsonValue(entries[i]));
    return result;
}

void Session::setString(uint32_t id, const QString& value)
{
    HRESULT result;
    {
        VariantGuard variant;
        variant->vt = blackmagicRawVariantTypeString;
        variant->bstrVal = newCFString(value);
        result = clipAttributes->SetClipAttribute(id, &variant);
    }
    require(result, "Set RAW attribute");
}

namespace
{

// Keeps x inside [minimum, maximum] when both ends are numbers. A range whose maximum lies below its minimum
// bounds nothing: the write goes through unbounded and the SDK judges the value.
double bounded(double x, const QJsonValue& minimum, const QJsonValue& maximum)
{
    if (!minimum.isDouble() || !maximum.isDouble())
        return x;
    const double low = minimum.toDouble();
    const double high = maximum.toDouble();
    if (high < low)
        return x;
    if (x > high)
        x = high;
    if (x < low)
        x = low;
    return x;
}

} // namespace

void Session::clipNumber(uint32_t id, double value)
{
    IBlackmagicRawClipProcessingAttributes* attributes = clipAttributes.get();
    VariantGuard current;
    require(attributes->GetClipAttribute(id, &current), "Get RAW clip attribute");
    VariantGuard minimum;
    VariantGuard maximum;
    bool readOnly = false;
    if (attributes->GetClipAttributeRange(id, &minimum, &maximum, &readOnly) >= 0) {
        if (readOnly)
            throw std::runtime_error(sessionmessages::kClipAttributeReadOnly);
        value = bounded(value, jsonValue(*minimum), jsonValue(*maximum));
    }
    VariantGuard number;
    number->vt = blackmagicRawVariantTypeFloat64;
    number->dblVal = value;
    require(VariantChangeType(&number, &number, current->vt, 0), "RAW clip numeric type");
    require(attributes->SetClipAttribute(id, &number), "Set RAW clip attribute");
}
