// The read job of a clip's frame, made by the clip's CreateJobReadFrame.
#pragma once

#include "sdk/clipcontext.h"

#include <cstdint>
#include <memory>

namespace standin
{

// A new read job for frame frameIndex (one reference in *job). The clip has checked the arguments: job is not
// null and frameIndex lies inside the clip.
HRESULT createReadFrameJob(std::shared_ptr<ClipContext> clip, uint64_t frameIndex, IBlackmagicRawJob** job);

} // namespace standin
