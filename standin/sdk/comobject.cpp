// Object numbers for the trace.
#include "sdk/comobject.h"

namespace standin
{

uint64_t nextObjectId()
{
    static std::atomic<uint64_t> next{1};
    return next.fetch_add(1);
}

} // namespace standin
