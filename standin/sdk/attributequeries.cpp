// The range and list queries shared by the clip and the frame attribute interfaces.
#include "sdk/attributequeries.h"

namespace standin
{

// Forwards attribute queries to the table and adds what it answered to the call's trace. Outputs
// are traced only after success, and the table's result goes back unchanged.
HRESULT answerGet(CallTrace& call, const AttributeTable& table, uint32_t id, Variant* value)
{
    const HRESULT result = table.get(id, value);
    if (result >= 0)
        call.variant(value);
    return result;
}

HRESULT answerRange(CallTrace& call, const AttributeTable& table, uint32_t id, Variant* valueMin, Variant* valueMax,
                    bool* isReadOnly)
{
    const HRESULT result = table.range(id, valueMin, valueMax, isReadOnly);
    // A caller may ask for one bound alone; the range is then answered but not traced.
    if (result >= 0 && valueMin && valueMax)
        call.arg("min", variantJson(*valueMin)).arg("max", variantJson(*valueMax));
    if (result >= 0 && isReadOnly)
        call.arg("readOnly", *isReadOnly);
    return result;
}

HRESULT answerList(CallTrace& call, const AttributeTable& table, uint32_t id, Variant* array,
                   uint32_t* arrayElementCount, bool* isReadOnly)
{
    // Checked ahead of the table, so a null count gives E_POINTER even for an unknown id.
    if (!arrayElementCount)
        return E_POINTER;
    const HRESULT result = table.list(id, array, arrayElementCount, isReadOnly);
    if (result >= 0)
        call.arg("count", double(*arrayElementCount));
    return result;
}

} // namespace standin
