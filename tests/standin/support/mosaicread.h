// A whole frame's mosaic read from a clip, for checks that compare frames value for value.
#pragma once

#include "clip/clipformat.h"

#include <cstdint>

namespace standin
{

// The frame's bands one after another into out (resized to the clip's width x height); false when the frame
// does not exist, out is null or a band cannot be read.
bool readMosaic(const ClipFile& clip, uint64_t frameIndex, Mosaic* out);

} // namespace standin
