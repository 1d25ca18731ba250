// The decode scale for a long-side limit: the smallest SDK scale whose long side still covers the limit.
#pragma once

#include <cstdint>

// With m the larger of width and height: 'full' for maxSide < 1 or above m/2, 'half' above m/4, 'qrtr' above
// m/8, 'eith' otherwise (quotients rounded down). The frame is then scaled the rest of the way down.
uint32_t decodeScale(uint32_t width, uint32_t height, int32_t maxSide);
