// Clip trimming: not built yet.
#include "trimjob.h"

namespace standin
{

HRESULT createTrimJob(std::shared_ptr<ClipContext>, const QString&, uint64_t, uint64_t,
                      IBlackmagicRawClipProcessingAttributes*, IBlackmagicRawFrameProcessingAttributes*,
                      IBlackmagicRawJob**)
{
    return E_NOTIMPL;
}

} // namespace standin
