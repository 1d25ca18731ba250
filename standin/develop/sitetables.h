// The whole per-channel development as tables over raw values, for looks whose channels develop
// independently of each other.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

namespace standin
{

class PixelPipe;

// Entry i of channel c is PixelPipe::develop's 16-bit result for that channel at raw value i / steps[c]: the
// same float computation, done once per look instead of once per pixel. Raw values above 4095 develop like
// 4095 (they are clipped), so each table ends at 4095 x its steps.
struct SiteTables {
    // Quarter steps for every channel: full scale raw values (a photosite, or the mean of two or four) are all
    // such steps; the index is 4v, 2 x the sum of two, the sum of four.
    static constexpr uint32_t kQuarters[3] = {4, 4, 4};
    // Half scale: red and blue interpolated to the cell's centre in sixteenths (weights 9, 3, 3, 1), green the
    // mean of two in quarters.
    static constexpr uint32_t kHalfCentres[3] = {16, 4, 16};
    // Quarter scale: red and blue the sums of four centred cells' sixteenths, green the sum of 8 photosites.
    static constexpr uint32_t kQuarterCells[3] = {64, 8, 64};
    // Eighth scale: red and blue centred between block sums of 16 photosites, rounded to sixteenths of a
    // count, green the sum of 32.
    static constexpr uint32_t kBlockSums[3] = {16, 32, 16};

    std::vector<uint16_t> channel[3];

    uint16_t at(int c, uint32_t index) const
    {
        const std::vector<uint16_t>& t = channel[c];
        return t[index < t.size() ? index : t.size() - 1];
    }
};

// The tables in steps of 1 / steps[c] for a pipe, shared between frames of the same look and built by up to
// threads threads; null when its channels depend on each other (highlight recovery, a gamut matrix, a
// saturation) or its white level lies above 4095.
std::shared_ptr<const SiteTables> siteTablesFor(const PixelPipe& pipe, const uint32_t (&steps)[3], int threads);

} // namespace standin
