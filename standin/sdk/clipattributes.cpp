// The clip processing attributes and the table a clip is recorded with.
#include "sdk/clipattributes.h"

#include "sdk/attributequeries.h"

#include "clip/recordedvalues.h"

#include "sdk/tonecurve.h"
#include "sdk/trace.h"

#include <QJsonArray>

namespace standin
{

namespace
{

// Builds the table of attributes a clip was recorded with and serves it through the SDK's Get,
// Set, range and list calls. recordedClipAttributes turns the clip's JSON description into an
// AttributeTable, which a ClipAttributes object then owns and changes independently. One mutex
// guards both the table and the remembered gamma, because a decode job may read them while the
// program sets values. Each interface call checks for a configured fault before it takes the lock,
// so a faulted call never touches the table.
const char* const kCustomGamma = "Blackmagic Design Custom";

// Text attributes have no range. A missing value becomes an empty string, and an empty list means
// that the list query has nothing to report.
AttributeSpec textAttribute(uint32_t id, const QJsonValue& value, QJsonArray list)
{
    AttributeSpec definition;
    definition.id = id;
    definition.type = blackmagicRawVariantTypeString;
    definition.value = value.toString();
    definition.list = std::move(list);
    return definition;
}

// The recorded value is brought into the range and then to the type's precision, so the table
// starts with a value that Set could also have stored.
AttributeSpec numberAttribute(uint32_t id, BlackmagicRawVariantType type, double value, double min, double max)
{
    AttributeSpec definition;
    definition.id = id;
    definition.type = type;
    definition.hasRange = true;
    definition.min = min;
    definition.max = max;
    // Clamping comes first because atPrecision gives 0 for a number its integer type cannot hold:
    // with a maximum of 10, a U16 value of 70000 becomes 10, not 0.
    definition.value = atPrecision(type, std::min(std::max(value, min), max));
    return definition;
}

// The LUT modes a camera offers; the recorded one is always among them.
QJsonArray lutModes(const QString& recorded)
{
    QJsonArray modes{"Disabled", "Embedded", "Sidecar"};
    // A recorded mode outside the three standard ones is added, so the current value can be found
    // in the list; an empty one is left out.
    if (!recorded.isEmpty() && !modes.contains(recorded))
        modes.append(recorded);
    return modes;
}

// Each tone value is chosen by itself: the clip's own "toneCurve" entry if it is a number, else
// the default for its camera, gamma and generation. A clip that records only contrast thus keeps
// the defaults for the other seven.
void addToneCurve(AttributeTable* table, const QJsonObject& description)
{
    const ToneCurveValues defaults = toneCurveDefaults(
        description.value("camera").toString(), description.value("gamma").toString(),
        uint16_t(description.value("generation").toInt()), description.value("toneCurveDefaults").toObject());
    const QJsonObject own = description.value("toneCurve").toObject();
    const auto add = [&](const RecordedNumber& n, double fallback) {
        // The type fixed here is also the one Set will demand for this attribute later.
        const BlackmagicRawVariantType type = n.whole ? blackmagicRawVariantTypeU16 : blackmagicRawVariantTypeFloat32;
        table->add(numberAttribute(fourCC(n.attribute), type, own.value(QLatin1String(n.key)).toDouble(fallback), n.min,
                                   n.max));
    };
    add(kToneContrast, defaults.contrast);
    add(kToneSaturation, defaults.saturation);
    add(kToneMidpoint, defaults.midpoint);
    add(kToneHighlights, defaults.highlights);
    add(kToneShadows, defaults.shadows);
    add(kToneWhiteLevel, defaults.whiteLevel);
    add(kToneBlackLevel, defaults.blackLevel);
    add(kToneVideoBlackLevel, defaults.videoBlackLevel);
}

} // namespace

AttributeTable recordedClipAttributes(const QJsonObject& description)
{
    AttributeTable table("clip");
    AttributeSpec gamma =
        textAttribute(fourCC("gama"), description.value("gamma"), description.value("gammas").toArray());
    gamma.accepted = QJsonArray{kCustomGamma}; // a custom curve can be put on any clip
    table.add(gamma);
    table.add(textAttribute(fourCC("gamt"), description.value("gamut"), description.value("gamuts").toArray()));
    const QString lut = description.value("lutMode").toString();
    table.add(textAttribute(fourCC("lutm"), lut, lutModes(lut)));
    for (const RecordedNumber* n : {&kGeneration, &kHighlightRecovery})
        table.add(numberAttribute(fourCC(n->attribute), blackmagicRawVariantTypeU16,
                                  description.value(QLatin1String(n->key)).toInt(int(n->fallback)), n->min, n->max));
    addToneCurve(&table, description);
    // Overrides come last because they adjust the attributes added above; applied earlier, they
    // would be followed by the recorded values.
    table.applyOverrides(description.value("attributes").toObject());
    return table;
}

ClipAttributes::ClipAttributes(AttributeTable table) : ComObject("ClipProcessingAttributes"), table(std::move(table))
{
    // No lock is needed yet, as no other thread can know the object. This reads the member table,
    // not the parameter of the same name, which has been moved from.
    rememberGamma();
}

// Works from what the table holds now, so it is harmless after a refused Set. If the gamma goes
// from A to B and then to the custom one, B stays remembered.
void ClipAttributes::rememberGamma()
{
    const QString gamma = table.value(fourCC("gama")).toString();
    if (!gamma.isEmpty() && gamma != QLatin1String(kCustomGamma))
        lastOtherGamma = gamma;
}

// This and value() lock separately, so a Set on another thread can fall between the two calls.
QString ClipAttributes::customBase() const
{
    std::lock_guard<std::mutex> guard(lock);
    return lastOtherGamma;
}

HRESULT ClipAttributes::GetClipAttribute(BlackmagicRawClipProcessingAttribute attribute, Variant* value)
{
    CallTrace call(name(), id(), "GetClipAttribute");
    call.attribute(attribute);
    if (auto code = call.fault())
        return call.done(*code);
    std::lock_guard<std::mutex> guard(lock);
    return call.done(answerGet(call, table, attribute, value));
}

HRESULT ClipAttributes::SetClipAttribute(BlackmagicRawClipProcessingAttribute attribute, Variant* value)
{
    CallTrace call(name(), id(), "SetClipAttribute");
    call.attribute(attribute).variant(value);
    if (auto code = call.fault())
        return call.done(*code);
    // The lock spans both the change and rememberGamma, so no reader sees a new gamma with an
    // outdated base.
    std::lock_guard<std::mutex> guard(lock);
    const HRESULT result = table.set(attribute, value);
    rememberGamma();
    return call.done(result);
}

HRESULT ClipAttributes::GetClipAttributeRange(BlackmagicRawClipProcessingAttribute attribute, Variant* valueMin,
                                              Variant* valueMax, bool* isReadOnly)
{
    CallTrace call(name(), id(), "GetClipAttributeRange");
    call.attribute(attribute);
    if (auto code = call.fault())
        return call.done(*code);
    std::lock_guard<std::mutex> guard(lock);
    return call.done(answerRange(call, table, attribute, valueMin, valueMax, isReadOnly));
}

HRESULT ClipAttributes::GetClipAttributeList(BlackmagicRawClipProcessingAttribute attribute, Variant* array,
                                             uint32_t* arrayElementCount, bool* isReadOnly)
{
    CallTrace call(name(), id(), "GetClipAttributeList");
    // Records whether an array was passed, which tells a count query from a call that fetches the
    // entries.
    call.attribute(attribute).arg("array", array != nullptr);
    if (auto code = call.fault())
        return call.done(*code);
    std::lock_guard<std::mutex> guard(lock);
    return call.done(answerList(call, table, attribute, array, arrayElementCount, isReadOnly));
}

QJsonValue ClipAttributes::value(uint32_t id) const
{
    std::lock_guard<std::mutex> guard(lock);
    return table.value(id);
}

// Gives null for a null pointer as well as for a foreign implementation, and adds no reference:
// the result is valid only as long as the caller's own pointer.
ClipAttributes* ClipAttributes::from(IBlackmagicRawClipProcessingAttributes* attributes)
{
    return dynamic_cast<ClipAttributes*>(attributes);
}

} // namespace standin
