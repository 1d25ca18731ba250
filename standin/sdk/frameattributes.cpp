// The frame processing attributes and the table a frame is recorded with.
#include "sdk/frameattributes.h"

#include "sdk/attributequeries.h"

#include "clip/recordedvalues.h"

#include "sdk/trace.h"

#include <QJsonArray>

#include <algorithm>

namespace standin
{

namespace
{

// Builds the table of white balance, tint, exposure and ISO that a frame starts with, and answers
// the interface's calls from it. Each recorded number becomes a definition with a type, a range
// and a value held inside that range; the description's overrides are applied last.
// FrameAttributes owns one such table, and its methods that read or change the table take the same
// mutex, so threads can share an object. The decode side reaches the table through from(), copy()
// and number().
AttributeSpec numberAttribute(uint32_t id, BlackmagicRawVariantType type, double value, double min, double max)
{
    AttributeSpec definition;
    definition.id = id;
    definition.type = type;
    definition.hasRange = true;
    definition.min = min;
    definition.max = max;
    // The value is clamped first and then given the type's precision: 80 in a range of -50 to 50
    // becomes 50.
    definition.value = atPrecision(type, std::min(std::max(value, min), max));
    return definition;
}

// The attribute of a recorded number, with the value frameMetadataFor() repeats.
AttributeSpec recordedAttribute(const RecordedNumber& n, BlackmagicRawVariantType type, const QJsonObject& description)
{
    return numberAttribute(fourCC(n.attribute), type, reportedNumber(description, n), n.min, n.max);
}

AttributeSpec isoAttribute(const QJsonObject& description)
{
    const double recorded = reportedNumber(description, kIso);
    QJsonArray choices = description.value("isoChoices").toArray();
    // The recorded ISO is looked up both as a double and as an integer, so a choice of 800 is
    // found in either form and not added twice.
    if (!choices.contains(QJsonValue(recorded)) && !choices.contains(QJsonValue(int(recorded))))
        choices.append(recorded);
    // Starting from the recorded ISO keeps the range valid even if the description gives no
    // choices. With choices 200, 400 and 3200 and a recorded 800, the list ends in 800 and the
    // range is 200 to 3200.
    double low = recorded, high = recorded;
    for (const QJsonValue& choice : choices) {
        low = std::min(low, choice.toDouble());
        high = std::max(high, choice.toDouble());
    }
    // The recorded value lies between low and high by construction, so the clamp in
    // numberAttribute() leaves it as it is.
    AttributeSpec definition =
        numberAttribute(fourCC(kIso.attribute), blackmagicRawVariantTypeU32, recorded, low, high);
    definition.list = choices;
    return definition;
}

} // namespace

AttributeTable recordedFrameAttributes(const QJsonObject& description)
{
    AttributeTable table("frame");
    table.add(recordedAttribute(kKelvin, blackmagicRawVariantTypeU32, description));
    table.add(recordedAttribute(kTint, blackmagicRawVariantTypeS16, description));
    table.add(recordedAttribute(kExposure, blackmagicRawVariantTypeFloat32, description));
    table.add(isoAttribute(description));
    // Has to follow the add() calls, since the overrides are meant to change attributes already in
    // the table.
    table.applyOverrides(description.value("attributes").toObject());
    return table;
}

FrameAttributes::FrameAttributes(AttributeTable table) : ComObject("FrameProcessingAttributes"), table(std::move(table))
{
}

HRESULT FrameAttributes::GetFrameAttribute(BlackmagicRawFrameProcessingAttribute attribute, Variant* value)
{
    CallTrace call(name(), id(), "GetFrameAttribute");
    call.attribute(attribute);
    // A call that is made to fail returns before the lock is taken and does not touch the table.
    if (auto code = call.fault())
        return call.done(*code);
    std::lock_guard<std::mutex> guard(lock);
    return call.done(answerGet(call, table, attribute, value));
}

HRESULT FrameAttributes::SetFrameAttribute(BlackmagicRawFrameProcessingAttribute attribute, Variant* value)
{
    CallTrace call(name(), id(), "SetFrameAttribute");
    call.attribute(attribute).variant(value);
    if (auto code = call.fault())
        return call.done(*code);
    std::lock_guard<std::mutex> guard(lock);
    return call.done(table.set(attribute, value));
}

HRESULT FrameAttributes::GetFrameAttributeRange(BlackmagicRawFrameProcessingAttribute attribute, Variant* valueMin,
                                                Variant* valueMax, bool* isReadOnly)
{
    CallTrace call(name(), id(), "GetFrameAttributeRange");
    call.attribute(attribute);
    if (auto code = call.fault())
        return call.done(*code);
    std::lock_guard<std::mutex> guard(lock);
    return call.done(answerRange(call, table, attribute, valueMin, valueMax, isReadOnly));
}

HRESULT FrameAttributes::GetFrameAttributeList(BlackmagicRawFrameProcessingAttribute attribute, Variant* array,
                                               uint32_t* arrayElementCount, bool* isReadOnly)
{
    CallTrace call(name(), id(), "GetFrameAttributeList");
    call.attribute(attribute).arg("array", array != nullptr);
    if (auto code = call.fault())
        return call.done(*code);
    std::lock_guard<std::mutex> guard(lock);
    return call.done(answerList(call, table, attribute, array, arrayElementCount, isReadOnly));
}

ComPtr<FrameAttributes> FrameAttributes::copy() const
{
    std::lock_guard<std::mutex> guard(lock);
    // The constructor takes its table by value, so the copying happens under the lock and cannot
    // mix values from before and after another thread's set.
    return ComPtr<FrameAttributes>::adopt(new FrameAttributes(table));
}

double FrameAttributes::number(uint32_t id, double fallback) const
{
    std::lock_guard<std::mutex> guard(lock);
    const QJsonValue value = table.value(id);
    return value.isDouble() ? value.toDouble() : fallback;
}

FrameAttributes* FrameAttributes::from(IBlackmagicRawFrameProcessingAttributes* attributes)
{
    // The cast gives null both for a null pointer and for another implementation's object, so a
    // caller that treats the two differently must test for null itself, as Frame does.
    return dynamic_cast<FrameAttributes*>(attributes);
}

} // namespace standin
