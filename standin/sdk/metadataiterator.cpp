// Walking metadata entries.
#include "sdk/metadataiterator.h"

#include "sdk/cfstrings.h"
#include "sdk/variantvalue.h"

namespace standin
{

// Steps through a fixed copy of a JSON object by an index into its key list. Next advances the
// index, while GetKey and GetData read the entry it stands on and leave it in place. The key list
// comes from this->entries because the parameter of that name has already been moved from, which
// relies on entries being declared before keys.
MetadataIterator::MetadataIterator(QJsonObject entries)
    : ComObject("MetadataIterator"), entries(std::move(entries)), keys(this->entries.keys())
{
}

HRESULT MetadataIterator::Next()
{
    CallTrace call(name(), id(), "Next");
    if (auto code = call.fault())
        return call.done(*code);
    qsizetype at = position.load();
    // With two keys the first Next goes to 1 and answers S_OK, the second goes to 2 and answers
    // S_FALSE; later ones stay at 2.
    if (at < keys.size())
        position = ++at;
    return call.done(at < keys.size() ? S_OK : S_FALSE);
}

HRESULT MetadataIterator::GetKey(CFStringRef* key)
{
    CallTrace call(name(), id(), "GetKey");
    if (auto code = call.fault())
        return call.done(*code);
    if (!key)
        return call.done(E_POINTER);
    const qsizetype at = position.load();
    if (at >= keys.size())
        return call.done(E_FAIL);
    call.arg("key", keys[at]);
    *key = makeCFString(keys[at]);
    return call.done(S_OK);
}

HRESULT MetadataIterator::GetData(Variant* data)
{
    CallTrace call(name(), id(), "GetData");
    if (auto code = call.fault())
        return call.done(*code);
    if (!data)
        return call.done(E_POINTER);
    // An empty object fails here even before the first Next, as 0 >= 0.
    const qsizetype at = position.load();
    if (at >= keys.size())
        return call.done(E_FAIL);
    call.arg("key", keys[at]);
    setJson(data, entries.value(keys[at]));
    call.variant(data);
    return call.done(S_OK);
}

} // namespace standin
