// The decode scale for a long-side limit.
#include "session/decodescale.h"

#include "BlackmagicRawAPI.h"

#include <algorithm>

// Compares the limit with halvings of the long side. For 6144 by 3456 the thresholds are 3072,
// 1536 and 768: 1920 gives half, 1536 gives quarter.
uint32_t decodeScale(uint32_t width, uint32_t height, int32_t maxSide)
{
    const int64_t m = std::max(width, height);
    const int64_t limit = maxSide;
    if (limit < 1 || limit > m / 2)
        return blackmagicRawResolutionScaleFull;
    if (limit > m / 4)
        return blackmagicRawResolutionScaleHalf;
    if (limit > m / 8)
        return blackmagicRawResolutionScaleQuarter;
    return blackmagicRawResolutionScaleEighth;
}
