// A set of processing attributes with their types, ranges, lists and values, as the SDK's Get/Set calls see it.
#pragma once

#include "BlackmagicRawAPI.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>

#include <cstdint>
#include <vector>

namespace standin
{

struct AttributeSpec {
    uint32_t id = 0;
    BlackmagicRawVariantType type = blackmagicRawVariantTypeFloat32;
    QJsonValue value; // the current value: a string for tag 7, a number (already of the type's precision) else
    bool hasRange = false;
    double min = 0;
    double max = 0;
    bool readOnly = false;
    QJsonArray list;     // allowed values, reported by the list query; empty: the attribute has no list
    QJsonArray accepted; // further values Set takes without listing them
};

// Not thread-safe by itself: the object that owns a table locks around it.
class AttributeTable
{
public:
    // shapePrefix names the shapes that bend this table's answers: "clip" for clipListCount, clipReadOnly and
    // clipRange, "frame" for the frame's.
    explicit AttributeTable(const char* shapePrefix) : prefix(shapePrefix) {}

    void add(AttributeSpec definition);
    // A description's "attributes": per id (four characters) any of "type", "value", "min", "max" (both make a
    // range), "range" false (no range), "readOnly", "list".
    void applyOverrides(const QJsonObject& overrides);

    const AttributeSpec* find(uint32_t id) const;
    QJsonValue value(uint32_t id) const; // undefined for an unknown id

    // E_INVALIDARG for an unknown id or a value of another type, a string or number outside the list, or a
    // number that is not finite; E_ACCESSDENIED for a read-only attribute. Numbers outside the range are kept
    // at its nearest end, then stored at the type's precision.
    HRESULT get(uint32_t id, Variant* value) const;
    HRESULT set(uint32_t id, const Variant* value);
    // Min and max of the attribute's type, or empty Variants when it has no range; any pointer may be null.
    HRESULT range(uint32_t id, Variant* min, Variant* max, bool* readOnly) const;
    // With a null array only the count; otherwise fills at most *count entries and sets *count to how many.
    // E_INVALIDARG for an attribute without a list.
    HRESULT list(uint32_t id, Variant* array, uint32_t* count, bool* readOnly) const;

private:
    AttributeSpec* findMutable(uint32_t id);
    std::string shapeName(const char* suffix) const { return prefix + suffix; }

    std::string prefix;
    std::vector<AttributeSpec> specs;
};

// A number held at the precision of a numeric type (0 for an integer type that cannot hold it).
double atPrecision(BlackmagicRawVariantType type, double value);

} // namespace standin
