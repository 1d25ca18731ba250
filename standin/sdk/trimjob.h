// The trim job of a clip, made by the clip's CreateJobTrim.
#pragma once

#include "sdk/clipcontext.h"

#include <QString>

#include <cstdint>
#include <memory>

namespace standin
{

// A new job that writes frameCount frames from frameIndex on into a new clip at destination (one reference in
// *job). Either attribute set may be null. The clip has checked that job is not null.
HRESULT createTrimJob(std::shared_ptr<ClipContext> clip, const QString& destination, uint64_t frameIndex,
                      uint64_t frameCount, IBlackmagicRawClipProcessingAttributes* clipAttributes,
                      IBlackmagicRawFrameProcessingAttributes* frameAttributes, IBlackmagicRawJob** job);

} // namespace standin
