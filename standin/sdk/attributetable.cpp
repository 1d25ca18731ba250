// Reading, writing, ranges and lists of processing attributes.
#include "sdk/attributetable.h"

#include "sdk/faults.h"
#include "sdk/trace.h"
#include "sdk/variantvalue.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <limits>

namespace standin
{

namespace
{

// Keeps processing attributes as specs with JSON values and converts them to and from variants for
// callers. Overrides adjust only specs already added, so add comes first; every lookup is a linear
// search by id. A write passes a type check, a clamp, a reduction to the type's precision and the
// list check before it is stored. Range and list answers can be reshaped by the active faults
// while the specs stay as they are. No method takes a lock.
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

// The value as a variant of this type can carry it. Integers drop their fraction, and a value
// outside the type becomes 0, not the nearest bound: for U8, 12.9 gives 12 and 300 gives 0. NaN
// fails both comparisons and gives 0 too.
double atPrecision(BlackmagicRawVariantType type, double value)
{
    double low = 0, high = 0;
    if (integerBounds(type, &low, &high))
        return value >= low && value <= high ? std::trunc(value) : 0;
    if (type == blackmagicRawVariantTypeFloat32) // held inside float's range: converting beyond it is undefined
        return std::isfinite(value) ? double(float(std::clamp<double>(value, -FLT_MAX, FLT_MAX))) : value;
    return value;
}

void AttributeTable::add(AttributeSpec definition)
{
    // Replacing in place keeps ids unique, so the first match in find is the only one.
    if (AttributeSpec* existing = findMutable(definition.id))
        *existing = std::move(definition);
    else
        specs.push_back(std::move(definition));
}

void AttributeTable::applyOverrides(const QJsonObject& overrides)
{
    for (auto it = overrides.begin(); it != overrides.end(); ++it) {
        AttributeSpec* definition = findMutable(fourCCFromText(it.key()));
        const QJsonObject given = it.value().toObject();
        if (!definition)
            continue;
        if (given.contains("type")) {
            const auto type = BlackmagicRawVariantType(given.value("type").toInt());
            // Another type is ignored and the old one stays, while the entry's remaining fields
            // still apply.
            if (isNumeric(type) || type == blackmagicRawVariantTypeString)
                definition->type = type;
        }
        if (given.contains("value"))
            definition->value = given.value("value");
        if (given.value("min").isDouble() && given.value("max").isDouble()) {
            definition->hasRange = true;
            definition->min = given.value("min").toDouble();
            definition->max = given.value("max").toDouble();
        }
        // Read after the bounds, so an explicit false wins over a min and max in the same entry. A
        // missing key is Undefined, which does not equal false.
        if (given.value("range") == QJsonValue(false))
            definition->hasRange = false;
        // If both spellings are given, the second one decides.
        for (const char* key : {"readOnly", "readonly"})
            if (given.contains(QLatin1String(key)))
                definition->readOnly = given.value(QLatin1String(key)).toBool();
        // Anything but an array becomes an empty list, which lifts the restriction in set and
        // makes list() refuse the id.
        if (given.contains("list"))
            definition->list = given.value("list").toArray();
        // A changed type keeps the value meaningful for it.
        if (definition->type == blackmagicRawVariantTypeString && !definition->value.isString())
            definition->value =
                definition->value.isDouble() ? QString::number(definition->value.toDouble()) : QString();
        else if (definition->type != blackmagicRawVariantTypeString)
            definition->value = atPrecision(definition->type, definition->value.toDouble());
    }
}

const AttributeSpec* AttributeTable::find(uint32_t id) const
{
    for (const AttributeSpec& definition : specs)
        if (definition.id == id)
            return &definition;
    return nullptr;
}

AttributeSpec* AttributeTable::findMutable(uint32_t id)
{
    return const_cast<AttributeSpec*>(find(id));
}

QJsonValue AttributeTable::value(uint32_t id) const
{
    const AttributeSpec* definition = find(id);
    return definition ? definition->value : QJsonValue(QJsonValue::Undefined);
}

HRESULT AttributeTable::get(uint32_t id, Variant* value) const
{
    const AttributeSpec* definition = find(id);
    if (!definition)
        return E_INVALIDARG;
    if (!value)
        return E_POINTER;
    toVariant(definition->type, definition->value, value);
    return S_OK;
}

HRESULT AttributeTable::set(uint32_t id, const Variant* value)
{
    AttributeSpec* definition = findMutable(id);
    if (!definition)
        return E_INVALIDARG;
    if (!value)
        return E_POINTER;
    if (definition->readOnly)
        return E_ACCESSDENIED;
    // Types must match exactly; a number of another numeric type is not converted.
    if (value->vt != definition->type)
        return E_INVALIDARG;
    QJsonValue next;
    if (definition->type == blackmagicRawVariantTypeString) {
        next = variantJson(*value);
        if (!next.isString())
            return E_INVALIDARG;
    } else {
        double number = 0;
        // NaN would come through the min and max below unchanged, so it has to be refused first.
        if (!numberOf(*value, &number) || !std::isfinite(number))
            return E_INVALIDARG;
        // Out-of-range numbers are clamped, not refused. The bounds are sorted first because an
        // override may give them reversed: with min 10 and max 0, a 12 becomes 10.
        if (definition->hasRange)
            number = std::min(std::max(number, std::min(definition->min, definition->max)),
                              std::max(definition->min, definition->max));
        // Follows the clamp because a bound is a double that the type may not hold exactly; the
        // list check then compares the value as it would be stored.
        next = atPrecision(definition->type, number);
    }
    // An empty list admits every value. Values in accepted can be written although list() does not
    // report them. Nothing has been stored yet, so a refused write keeps the old value.
    if (!definition->list.isEmpty() && !definition->list.contains(next) && !definition->accepted.contains(next))
        return E_INVALIDARG;
    definition->value = next;
    return S_OK;
}

HRESULT AttributeTable::range(uint32_t id, Variant* min, Variant* max, bool* readOnly) const
{
    const AttributeSpec* definition = find(id);
    if (!definition)
        return E_INVALIDARG;
    const FaultsHandle shapes = faults();
    const QJsonArray shaped = shapes.shape(shapeName("Range").c_str(), id).toArray();
    // A shape of exactly two elements replaces both bounds, and gives a range even to an attribute
    // that has none.
    const bool hasRange = definition->hasRange || shaped.size() == 2;
    const double low = shaped.size() == 2 ? shaped[0].toDouble() : definition->min;
    const double high = shaped.size() == 2 ? shaped[1].toDouble() : definition->max;
    // A string attribute can get a range from a shape, and its bounds then go out as doubles.
    const BlackmagicRawVariantType type =
        isNumeric(definition->type) ? definition->type : blackmagicRawVariantTypeFloat64;
    // Without a range the output is an empty variant and the call still succeeds. The void casts
    // give both branches the same type.
    if (min)
        hasRange ? (void)setNumber(min, type, low) : (void)(*min = Variant{});
    if (max)
        hasRange ? (void)setNumber(max, type, high) : (void)(*max = Variant{});
    // A shape can only add read-only here, and set still goes by the spec alone.
    if (readOnly)
        *readOnly = definition->readOnly || shapes.shapeLists(shapeName("ReadOnly").c_str(), id);
    return S_OK;
}

HRESULT AttributeTable::list(uint32_t id, Variant* array, uint32_t* count, bool* readOnly) const
{
    const AttributeSpec* definition = find(id);
    if (!definition || definition->list.isEmpty())
        return E_INVALIDARG;
    if (!count)
        return E_POINTER;
    if (readOnly)
        *readOnly = definition->readOnly;
    // A null array asks only for the size. A shaped count changes this answer but not how many
    // elements a later call fills.
    if (!array) {
        const QJsonValue shaped = faults().shape(shapeName("ListCount").c_str(), id);
        *count = shaped.isDouble() ? uint32_t(shaped.toInteger()) : uint32_t(definition->list.size());
        return S_OK;
    }
    // The count comes in as the array's capacity and goes out as the number filled: a list of 7
    // with room for 5 yields the first 5 and S_OK.
    const uint32_t filled = std::min<uint32_t>(*count, uint32_t(definition->list.size()));
    for (uint32_t i = 0; i < filled; ++i)
        toVariant(definition->type, definition->list[i], &array[i]);
    *count = filled;
    return S_OK;
}

} // namespace standin
