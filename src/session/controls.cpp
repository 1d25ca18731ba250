// Frame RAW controls: reporting kelvin, tint, exposure and ISO once, and applying the requested adjustments.
#include "session/admissiblevalue.h"
#include "session/conversions.h"
#include "session/session.h"
#include "session/sessionmessages.h"

#include <QJsonArray>

#include <cmath>
#include <stdexcept>
#include <vector>

namespace
{

// Reports a frame's kelvin, tint, exposure and ISO as JSON and writes the requested changes back
// through the SDK. processAttributes leads: its first call stores the report in info before making
// its own changes, then each requested change goes to frameNumber. That reads the control's entry
// anew through frameSpec, fits the wanted value into it with admissibleValue and writes it in the
// attribute's present type. A description that cannot be read merely leaves members out of the
// entry, whereas a failed write throws.
struct FrameControl {
    const char* key;
    uint32_t id;
};

// In the order they are reported; QJsonObject writes the keys sorted anyway.
constexpr FrameControl kFrameControls[] = {
    {"kelvin", blackmagicRawFrameProcessingAttributeWhiteBalanceKelvin},
    {"tint", blackmagicRawFrameProcessingAttributeWhiteBalanceTint},
    {"exposure", blackmagicRawFrameProcessingAttributeExposure},
    {"iso", blackmagicRawFrameProcessingAttributeISO},
};

// Longer lists are taken for continuous controls: they are reported without choices and not snapped.
constexpr uint32_t kMaxChoices = 511;

// count Variants, each prepared with VariantInit and cleared when the array goes.
class VariantArray
{
public:
    explicit VariantArray(uint32_t count) : values(count)
    {
        for (Variant& value : values)
            VariantInit(&value);
    }
    // A copy would hold the same Variants, and both arrays would clear them.
    VariantArray(const VariantArray&) = delete;
    VariantArray& operator=(const VariantArray&) = delete;
    ~VariantArray()
    {
        for (Variant& value : values)
            VariantClear(&value);
    }

    Variant* data() { return values.data(); }
    const Variant& operator[](size_t index) const { return values[index]; }

private:
    std::vector<Variant> values;
};

double settingNumber(const QJsonObject& settings, const char* key)
{
    return settings.value(QLatin1String(key)).toDouble(0);
}

} // namespace

void Session::processAttributes(IBlackmagicRawFrameProcessingAttributes* attributes)
{
    if (!frameControlsReported) {
        QJsonObject controls;
        for (const FrameControl& control : kFrameControls)
            controls.insert(QLatin1String(control.key), frameSpec(attributes, control.id));
        info.insert(QLatin1String("rawControls"), controls);
        frameControlsReported = true;
    }
    if (settings.isEmpty())
        return;

    // A value that cannot be read counts as 0 here, but frameNumber reads the attribute again and
    // throws if that fails.
    const auto current = [&](uint32_t id) {
        return frameSpec(attributes, id).value(QLatin1String("value")).toDouble(0);
    };
    const double temperature = settingNumber(settings, "temperature");
    if (temperature != 0) {
        const uint32_t id = blackmagicRawFrameProcessingAttributeWhiteBalanceKelvin;
        // The change is a factor, not an offset: from 5600, a setting of 100 asks for 11200 and
        // -100 for 2800, before limits and choices are applied.
        frameNumber(attributes, id, current(id) * std::exp2(temperature / 100));
    }
    const double tint = settingNumber(settings, "tint");
    if (tint != 0) {
        const uint32_t id = blackmagicRawFrameProcessingAttributeWhiteBalanceTint;
        frameNumber(attributes, id, tint + current(id));
    }
    const double exposure = settingNumber(settings, "exposure");
    if (exposure != 0) {
        const uint32_t id = blackmagicRawFrameProcessingAttributeExposure;
        frameNumber(attributes, id, exposure + current(id));
    }
    // Absent, fractional or out of the 32-bit range: 0, which leaves ISO alone.
    const int iso = settings.value(QLatin1String("iso")).toInt(0);
    // ISO is an absolute value, unlike the three relative settings above. With choices 400 and
    // 800, a wanted 640 becomes 800, which is 160 away rather than 240.
    if (iso >= 1)
        frameNumber(attributes, blackmagicRawFrameProcessingAttributeISO, iso);
}

// Builds the entry from three independent queries. Members of a failed query are absent, so
// admissibleValue skips the bound or snapping that depends on them.
QJsonObject Session::frameSpec(IBlackmagicRawFrameProcessingAttributes* attributes, uint32_t id)
{
    QJsonObject entry;
    VariantGuard value;
    VariantGuard minimum;
    VariantGuard maximum;
    bool readOnly = true;
    if (attributes->GetFrameAttribute(id, &value) >= 0)
        entry.insert(QLatin1String("value"), jsonValue(*value));
    if (attributes->GetFrameAttributeRange(id, &minimum, &maximum, &readOnly) >= 0) {
        entry.insert(QLatin1String("min"), jsonValue(*minimum));
        entry.insert(QLatin1String("max"), jsonValue(*maximum));
        entry.insert(QLatin1String("readonly"), readOnly);
    }
    uint32_t count = 0;
    // Without a buffer the call only asks for the count, which sizes the array for the second
    // call.
    if (attributes->GetFrameAttributeList(id, nullptr, &count, &readOnly) >= 0 && count >= 1 && count <= kMaxChoices) {
        VariantArray list(count);
        uint32_t filled = count;
        QJsonArray choices;
        if (attributes->GetFrameAttributeList(id, list.data(), &filled, &readOnly) >= 0) {
            // The SDK may change filled, so both limits are needed to stay inside the array and
            // the entries delivered.
            for (uint32_t i = 0; i < count && i < filled; ++i)
                choices.append(jsonValue(list[i]));
        }
        entry.insert(QLatin1String("choices"), choices);
        // Replaces the flag from the range query when both queries succeed.
        entry.insert(QLatin1String("readonly"), readOnly);
    }
    return entry;
}

// Throws when the control is reported read-only; an entry without that flag is treated as
// writable.
void Session::frameNumber(IBlackmagicRawFrameProcessingAttributes* attributes, uint32_t id, double value)
{
    const QJsonObject entry = frameSpec(attributes, id);
    if (entry.value(QLatin1String("readonly")).toBool(false))
        throw std::runtime_error(sessionmessages::kFrameAttributeReadOnly);
    const double x = admissibleValue(entry, value);

    VariantGuard current;
    require(attributes->GetFrameAttribute(id, &current), "Get RAW frame attribute");
    VariantGuard wanted;
    wanted->vt = blackmagicRawVariantTypeFloat64;
    wanted->dblVal = x;
    // The number starts as a double and takes the attribute's own tag. For an integer attribute
    // the fraction is cut off, so 7919.6 is written as 7919.
    require(VariantChangeType(&wanted, &wanted, current->vt, 0), "RAW numeric type");
    require(attributes->SetFrameAttribute(id, &wanted), "Set RAW frame attribute");
}
