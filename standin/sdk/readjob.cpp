// Frame reading: not built yet.
#include "readjob.h"

namespace standin
{

HRESULT createReadFrameJob(std::shared_ptr<ClipContext>, uint64_t, IBlackmagicRawJob**)
{
    return E_NOTIMPL;
}

} // namespace standin
