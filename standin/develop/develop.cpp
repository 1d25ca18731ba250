// Development of one frame: band-parallel decompression, then rows shared out among the threads.
#include "develop.h"

#include "clip/clipformat.h"
#include "mosaicpool.h"
#include "mosaicrows.h"
#include "pixelpipe.h"
#include "sitetables.h"
#include "workers.h"

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

namespace standin
{

namespace
{

constexpr int kMaxThreads = 64;
constexpr uint32_t kRowsPerTask = 4;
constexpr uint64_t kPixelsPerThread = 8192;
constexpr uint64_t kTablePixelsPerThread = 262144; // table lookups are so cheap that waking threads costs more

// Rows [0, rows) developed by up to threads threads, each task kRowsPerTask rows; row(y, scratch) writes one.
template <typename Row> void shareRows(int threads, uint32_t rows, Row row)
{
    std::atomic<uint32_t> next{0};
    runWorkers(threads, [&](int) {
        typename Row::Scratch scratch;
        for (uint32_t first; (first = next.fetch_add(kRowsPerTask)) < rows;)
            for (uint32_t y = first; y < std::min(rows, first + kRowsPerTask); ++y)
                row(y, scratch);
    });
}

struct FullRow {
    using Scratch = std::vector<uint16_t>;
    const MosaicView& mosaic;
    const PixelPipe& pipe;
    const SiteTables* tables;
    uint16_t* out;
    void operator()(uint32_t y, Scratch& scratch) const
    {
        developFullRow(mosaic, y, pipe, tables, out + size_t(y) * mosaic.width * 4, scratch);
    }
};

struct BinnedRow {
    using Scratch = std::vector<int32_t>;
    const MosaicView& mosaic;
    uint32_t cells, outWidth;
    const PixelPipe& pipe;
    const SiteTables* tables;
    uint16_t* out;
    void operator()(uint32_t y, Scratch& scratch) const
    {
        developBinnedRow(mosaic, cells, y, outWidth, pipe, tables, out + size_t(y) * outWidth * 4, scratch);
    }
};

struct BlockSumRow {
    struct Scratch {
    };
    const uint16_t* sums;
    uint32_t blocksWide;
    const PixelPipe& pipe;
    const SiteTables* tables;
    uint16_t* out;
    void operator()(uint32_t y, Scratch&) const
    {
        developBlockSumRow(sums, blocksWide, y, pipe, tables, out + size_t(y) * blocksWide * 4);
    }
};

// The bands must tile the frame's rows exactly, or rows of the buffer would be left unwritten.
bool bandsCoverFrame(const ClipFile& clip, uint64_t frameIndex, uint32_t bands)
{
    std::vector<std::pair<uint32_t, uint32_t>> rows(bands);
    for (uint32_t band = 0; band < bands; ++band)
        clip.bandRows(frameIndex, band, &rows[band].first, &rows[band].second);
    std::sort(rows.begin(), rows.end());
    uint64_t next = 0;
    for (const auto& [first, count] : rows) {
        if (first != next)
            return false;
        next += count;
    }
    return next == clip.height();
}

// Decompresses every band of a frame into mosaic, the bands shared out among the threads.
bool decompress(const ClipFile& clip, uint64_t frameIndex, int threads, uint16_t* mosaic)
{
    const uint32_t bands = clip.bandCount(frameIndex);
    if (!bandsCoverFrame(clip, frameIndex, bands))
        return false;
    std::atomic<uint32_t> next{0};
    std::atomic<bool> failed{false};
    runWorkers(std::min<int>(threads, std::max<uint32_t>(bands, 1)), [&](int) {
        for (uint32_t band; !failed && (band = next.fetch_add(1)) < bands;)
            if (!clip.readBand(frameIndex, band, mosaic))
                failed = true;
    });
    return !failed;
}

// The steps of the raw values a scale develops: quarters at full and half scale, the cell sums below.
const uint32_t (&stepsOf(DecodeScale scale))[3]
{
    if (scale == DecodeScale::Quarter)
        return SiteTables::kQuarterCells;
    if (scale == DecodeScale::Eighth)
        return SiteTables::kBlockSums;
    return SiteTables::kQuarters;
}

// Eighth scale straight from the frame's block sums; false when the frame has none.
bool developFromBlockSums(const ClipFile& clip, uint64_t frameIndex, const PixelPipe& pipe, int threads, uint16_t* out)
{
    const uint32_t blocksWide = clip.width() / 8, blocksHigh = clip.height() / 8;
    if (blocksWide == 0 || blocksHigh == 0)
        return false;
    PooledMosaic sums(size_t(blocksWide) * blocksHigh * 4);
    if (!clip.readBlockSums(frameIndex, sums.data()))
        return false;
    // So few pixels that starting many threads would cost more than it saves.
    const auto tables = siteTablesFor(pipe, SiteTables::kBlockSums, threads);
    const uint64_t perThread = tables ? kTablePixelsPerThread : kPixelsPerThread;
    const int useful = int(std::min<uint64_t>(threads, uint64_t(blocksWide) * blocksHigh / perThread + 1));
    shareRows(useful, blocksHigh, BlockSumRow{sums.data(), blocksWide, pipe, tables.get(), out});
    return true;
}

bool validScale(DecodeScale scale)
{
    return scale == DecodeScale::Full || scale == DecodeScale::Half || scale == DecodeScale::Quarter ||
           scale == DecodeScale::Eighth;
}

} // namespace

void scaledSize(uint32_t width, uint32_t height, DecodeScale scale, uint32_t* outWidth, uint32_t* outHeight)
{
    const uint32_t divisor = validScale(scale) ? uint32_t(scale) : 1;
    *outWidth = std::max(1u, width / divisor);
    *outHeight = std::max(1u, height / divisor);
}

bool developFrame(const ClipFile& clip, uint64_t frameIndex, DecodeScale scale, const Look& look,
                  const SensorLevels& levels, int threads, uint16_t* out)
{
    const uint32_t width = clip.width(), height = clip.height();
    if (frameIndex >= clip.frameCount() || width == 0 || height == 0 || !out || !validScale(scale))
        return false;
    threads = std::clamp(threads, 1, kMaxThreads);
    const PixelPipe pipe(look, levels);
    if (scale == DecodeScale::Eighth && developFromBlockSums(clip, frameIndex, pipe, threads, out))
        return true;

    PooledMosaic buffer(size_t(width) * height);
    if (!decompress(clip, frameIndex, threads, buffer.data()))
        return false;
    const MosaicView mosaic{buffer.data(), width, height};
    uint32_t outWidth, outHeight;
    scaledSize(width, height, scale, &outWidth, &outHeight);
    // Only full and half scale raw values are quarter steps; their tables pay off at those sizes.
    const auto tables = siteTablesFor(pipe, stepsOf(scale), threads);
    if (scale == DecodeScale::Full)
        shareRows(threads, outHeight, FullRow{mosaic, pipe, tables.get(), out});
    else
        shareRows(threads, outHeight, BinnedRow{mosaic, uint32_t(scale) / 2, outWidth, pipe, tables.get(), out});
    return true;
}

} // namespace standin
