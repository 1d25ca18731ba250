// The decode scale chosen for a long-side limit.
#include "session/decodescale.h"

#include "BlackmagicRawAPI.h"

#include <gtest/gtest.h>

#include <climits>

namespace
{

struct ScaleCase {
    uint32_t width;
    uint32_t height;
    int32_t maxSide;
    uint32_t scale;
};

constexpr uint32_t kFull = blackmagicRawResolutionScaleFull;
constexpr uint32_t kHalf = blackmagicRawResolutionScaleHalf;
constexpr uint32_t kQuarter = blackmagicRawResolutionScaleQuarter;
constexpr uint32_t kEighth = blackmagicRawResolutionScaleEighth;

TEST(DecodeScale, ChoosesTheSmallestScaleThatCoversTheLimit)
{
    const ScaleCase cases[] = {
        // m = 6144: m/2 = 3072, m/4 = 1536, m/8 = 768.
        {6144, 3456, INT32_MIN, kFull},
        {6144, 3456, -1, kFull},
        {6144, 3456, 0, kFull},
        {6144, 3456, 1, kEighth},
        {6144, 3456, 128, kEighth},
        {6144, 3456, 256, kEighth},
        {6144, 3456, 768, kEighth},
        {6144, 3456, 769, kQuarter},
        {6144, 3456, 800, kQuarter},
        {6144, 3456, 960, kQuarter},
        {6144, 3456, 1536, kQuarter},
        {6144, 3456, 1537, kHalf},
        {6144, 3456, 1920, kHalf},
        {6144, 3456, 3072, kHalf},
        {6144, 3456, 3073, kFull},
        {6144, 3456, 6144, kFull},
        {6144, 3456, INT32_MAX, kFull},
        // The longer side counts, whichever it is.
        {3456, 6144, 768, kEighth},
        {3456, 6144, 1920, kHalf},
        // Odd sides round the quotients down: m = 4097 gives 2048, 1024, 512.
        {4097, 2160, 512, kEighth},
        {4097, 2160, 513, kQuarter},
        {4097, 2160, 1025, kHalf},
        {4097, 2160, 2049, kFull},
        // A clip smaller than eight pixels has m/8 = 0: any limit covers an eighth.
        {7, 5, 1, kQuarter},
        {7, 5, 2, kHalf},
        {1, 1, 1, kFull},
        // A never-opened session knows no size: every limit is above m/2 = 0.
        {0, 0, 256, kFull},
        {UINT32_MAX, 1, INT32_MAX, kHalf},
    };
    for (const ScaleCase& c : cases)
        EXPECT_EQ(decodeScale(c.width, c.height, c.maxSide), c.scale)
            << c.width << "x" << c.height << " maxSide " << c.maxSide;
}

} // namespace
