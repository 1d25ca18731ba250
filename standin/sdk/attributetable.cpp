// Reading, writing, ranges and lists of processing attributes.
#include "attributetable.h"

#include "faults.h"
#include "trace.h"
#include "variantvalue.h"

#include <cmath>
#include <limits>

namespace standin
{

namespace
{

bool isNumeric(BlackmagicRawVariantType type)
{
    return (type >= blackmagicRawVariantTypeU8 && type <= blackmagicRawVariantTypeFloat32) ||
           type == blackmagicRawVariantTypeFloat64;
}

void toVariant(BlackmagicRawVariantType type, const QJsonValue& value, Variant* out)
{
    if (type == blackmagicRawVariantTypeString)
        setString(out, value.toString());
    else
        setNumber(out, type, value.toDouble());
}

// The type's bounds, for integer types only.
bool integerBounds(BlackmagicRawVariantType type, double* low, double* high)
{
    switch (type) {
    case blackmagicRawVariantTypeU8:
        *low = 0, *high = 255;
        return true;
    case blackmagicRawVariantTypeS16:
        *low = -32768, *high = 32767;
        return true;
    case blackmagicRawVariantTypeU16:
        *low = 0, *high = 65535;
        return true;
    case blackmagicRawVariantTypeS32:
        *low = -2147483648.0, *high = 2147483647.0;
        return true;
    case blackmagicRawVariantTypeU32:
        *low = 0, *high = 4294967295.0;
        return true;
    default:
        return false;
    }
}

} // namespace

double atPrecision(BlackmagicRawVariantType type, double value)
{
    double low = 0, high = 0;
    if (integerBounds(type, &low, &high))
        return value >= low && value <= high ? std::trunc(value) : 0;
    if (type == blackmagicRawVariantTypeFloat32)
        return double(float(value));
    return value;
}

void AttributeTable::add(AttributeSpec spec)
{
    if (AttributeSpec* existing = findMutable(spec.id))
        *existing = std::move(spec);
    else
        specs.push_back(std::move(spec));
}

void AttributeTable::applyOverrides(const QJsonObject& overrides)
{
    for (auto it = overrides.begin(); it != overrides.end(); ++it) {
        AttributeSpec* spec = findMutable(fourCCFromText(it.key()));
        const QJsonObject given = it.value().toObject();
        if (!spec)
            continue;
        if (given.contains("type")) {
            const auto type = BlackmagicRawVariantType(given.value("type").toInt());
            if (isNumeric(type) || type == blackmagicRawVariantTypeString)
                spec->type = type;
        }
        if (given.contains("value"))
            spec->value = given.value("value");
        if (given.value("min").isDouble() && given.value("max").isDouble()) {
            spec->hasRange = true;
            spec->min = given.value("min").toDouble();
            spec->max = given.value("max").toDouble();
        }
        if (given.value("range") == QJsonValue(false))
            spec->hasRange = false;
        for (const char* key : {"readOnly", "readonly"})
            if (given.contains(QLatin1String(key)))
                spec->readOnly = given.value(QLatin1String(key)).toBool();
        if (given.contains("list"))
            spec->list = given.value("list").toArray();
        // A changed type keeps the value meaningful for it.
        if (spec->type == blackmagicRawVariantTypeString && !spec->value.isString())
            spec->value = spec->value.isDouble() ? QString::number(spec->value.toDouble()) : QString();
        else if (spec->type != blackmagicRawVariantTypeString)
            spec->value = atPrecision(spec->type, spec->value.toDouble());
    }
}

const AttributeSpec* AttributeTable::find(uint32_t id) const
{
    for (const AttributeSpec& spec : specs)
        if (spec.id == id)
            return &spec;
    return nullptr;
}

AttributeSpec* AttributeTable::findMutable(uint32_t id)
{
    return const_cast<AttributeSpec*>(find(id));
}

QJsonValue AttributeTable::value(uint32_t id) const
{
    const AttributeSpec* spec = find(id);
    return spec ? spec->value : QJsonValue(QJsonValue::Undefined);
}

HRESULT AttributeTable::get(uint32_t id, Variant* value) const
{
    const AttributeSpec* spec = find(id);
    if (!spec)
        return E_INVALIDARG;
    if (!value)
        return E_POINTER;
    toVariant(spec->type, spec->value, value);
    return S_OK;
}

HRESULT AttributeTable::set(uint32_t id, const Variant* value)
{
    AttributeSpec* spec = findMutable(id);
    if (!spec)
        return E_INVALIDARG;
    if (!value)
        return E_POINTER;
    if (spec->readOnly)
        return E_ACCESSDENIED;
    if (value->vt != spec->type)
        return E_INVALIDARG;
    QJsonValue next;
    if (spec->type == blackmagicRawVariantTypeString) {
        next = variantJson(*value);
        if (!next.isString())
            return E_INVALIDARG;
    } else {
        double number = 0;
        if (!numberOf(*value, &number) || !std::isfinite(number))
            return E_INVALIDARG;
        if (spec->hasRange)
            number = std::min(std::max(number, std::min(spec->min, spec->max)), std::max(spec->min, spec->max));
        next = atPrecision(spec->type, number);
    }
    if (!spec->list.isEmpty() && !spec->list.contains(next) && !spec->accepted.contains(next))
        return E_INVALIDARG;
    spec->value = next;
    return S_OK;
}

HRESULT AttributeTable::range(uint32_t id, Variant* min, Variant* max, bool* readOnly) const
{
    const AttributeSpec* spec = find(id);
    if (!spec)
        return E_INVALIDARG;
    const FaultsHandle shapes = faults();
    const QJsonArray shaped = shapes.shape(shapeName("Range").c_str(), id).toArray();
    const bool hasRange = spec->hasRange || shaped.size() == 2;
    const double low = shaped.size() == 2 ? shaped[0].toDouble() : spec->min;
    const double high = shaped.size() == 2 ? shaped[1].toDouble() : spec->max;
    const BlackmagicRawVariantType type = isNumeric(spec->type) ? spec->type : blackmagicRawVariantTypeFloat64;
    if (min)
        hasRange ? (void)setNumber(min, type, low) : (void)(*min = Variant{});
    if (max)
        hasRange ? (void)setNumber(max, type, high) : (void)(*max = Variant{});
    if (readOnly)
        *readOnly = spec->readOnly || shapes.shapeLists(shapeName("ReadOnly").c_str(), id);
    return S_OK;
}

HRESULT AttributeTable::list(uint32_t id, Variant* array, uint32_t* count, bool* readOnly) const
{
    const AttributeSpec* spec = find(id);
    if (!spec || spec->list.isEmpty())
        return E_INVALIDARG;
    if (!count)
        return E_POINTER;
    if (readOnly)
        *readOnly = spec->readOnly;
    if (!array) {
        const QJsonValue shaped = faults().shape(shapeName("ListCount").c_str(), id);
        *count = shaped.isDouble() ? uint32_t(shaped.toInteger()) : uint32_t(spec->list.size());
        return S_OK;
    }
    const uint32_t filled = std::min<uint32_t>(*count, uint32_t(spec->list.size()));
    for (uint32_t i = 0; i < filled; ++i)
        toVariant(spec->type, spec->list[i], &array[i]);
    *count = filled;
    return S_OK;
}

} // namespace standin
