// Clip opening: waits for the clip file reader.
#include "clip.h"

namespace standin {

HRESULT openClip(std::shared_ptr<CodecState>, const QString&, IBlackmagicRawClip**, QString* error)
{
    *error = QStringLiteral("clip files cannot be read in this build");
    return E_FAIL;
}

}  // namespace standin
