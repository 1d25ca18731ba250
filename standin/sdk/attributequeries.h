// The range and list queries as the clip and the frame attribute interfaces both answer them, traced.
#pragma once

#include "sdk/attributetable.h"
#include "sdk/trace.h"

namespace standin
{

// Each runs with the caller's lock on table held and the call's fault already checked.
HRESULT answerGet(CallTrace& call, const AttributeTable& table, uint32_t id, Variant* value);
HRESULT answerRange(CallTrace& call, const AttributeTable& table, uint32_t id, Variant* valueMin, Variant* valueMax,
                    bool* isReadOnly);
HRESULT answerList(CallTrace& call, const AttributeTable& table, uint32_t id, Variant* array,
                   uint32_t* arrayElementCount, bool* isReadOnly);

} // namespace standin
