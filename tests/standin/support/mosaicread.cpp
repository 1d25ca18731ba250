// Reading every band of a frame into one mosaic.
#include "tests/standin/support/mosaicread.h"

namespace standin
{

bool readMosaic(const ClipFile& clip, uint64_t frameIndex, Mosaic* out)
{
    const uint32_t bands = clip.bandCount(frameIndex);
    if (bands == 0 || !out)
        return false;
    out->width = clip.width();
    out->height = clip.height();
    out->values.assign(size_t(clip.width()) * clip.height(), 0);
    for (uint32_t b = 0; b < bands; ++b) {
        if (!clip.readBand(frameIndex, b, out->values.data()))
            return false;
    }
    return true;
}

} // namespace standin
