// The decode-and-process job of a frame, made by the frame's CreateJobDecodeAndProcessFrame.
#pragma once

#include "develop/develop.h"
#include "sdk/clipcontext.h"

#include <cstdint>
#include <memory>

namespace standin
{

// What one decode needs, fixed when the job is made: later changes to the attribute sets do not reach it.
struct DecodeRequest {
    uint64_t frameIndex = 0;
    DecodeScale scale = DecodeScale::Full;
    Look look;
    SensorLevels levels;
};

// A new decode job (one reference in *job). On a worker thread it develops the frame with the codec's thread
// count, calls DecodeComplete, then ProcessComplete with the processed image, which lives in device memory
// on the 'cuda' pipeline. The image's buffer is valid until ProcessComplete returns.
HRESULT createDecodeJob(std::shared_ptr<ClipContext> clip, DecodeRequest request, IBlackmagicRawJob** job);

} // namespace standin
