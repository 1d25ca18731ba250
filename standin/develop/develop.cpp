// Development of one frame: band-parallel decompression, and rows shared out among the threads as their bands arrive.
#include "develop/develop.h"

#include "clip/clipformat.h"
#include "develop/mosaicpool.h"
#include "develop/mosaicrows.h"
#include "develop/pixelpipe.h"
#include "develop/sitetables.h"
#include "workers/workers.h"

#include <algorithm>
#include <atomic>
#include <memory>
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
    uint32_t blocksWide, blocksHigh;
    const PixelPipe& pipe;
    const SiteTables* tables;
    uint16_t* out;
    void operator()(uint32_t y, Scratch&) const
    {
        developBlockSumRow(sums, blocksWide, blocksHigh, y, pipe, tables, out + size_t(y) * blocksWide * 4);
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

// Decompresses the bands of a frame into mosaic and develops its rows, on up to threads threads. A thread
// takes bands while any are left, then rows; a row waits only for the bands it reads, so development starts
// while the last bands are still being decompressed. needs(y0, y1, &first, &last) gives the mosaic rows that
// output rows [y0, y1) read.
template <typename Row, typename Needs>
bool decompressAndDevelop(const ClipFile& clip, uint64_t frameIndex, int threads, uint16_t* mosaic, uint32_t rows,
                          Needs needs, Row row)
{
    const uint32_t bands = clip.bandCount(frameIndex);
    if (!bandsCoverFrame(clip, frameIndex, bands))
        return false;
    std::vector<uint32_t> bandOfRow(clip.height());
    for (uint32_t band = 0; band < bands; ++band) {
        uint32_t first = 0, count = 0;
        clip.bandRows(frameIndex, band, &first, &count);
        std::fill(bandOfRow.begin() + first, bandOfRow.begin() + first + count, band);
    }
    const std::unique_ptr<std::atomic<bool>[]> ready(new std::atomic<bool>[bands]);
    for (uint32_t band = 0; band < bands; ++band)
        ready[band] = false;
    std::atomic<uint32_t> nextBand{0}, nextRow{0};
    std::atomic<bool> failed{false};
    // Every band is taken before any thread waits for one, so a wait ends when its band is done or failed.
    auto waitFor = [&](uint32_t first, uint32_t last) {
        for (uint32_t r = first; r <= last; ++r) {
            while (!ready[bandOfRow[r]].load(std::memory_order_acquire)) {
                if (failed)
                    return false;
                std::this_thread::yield();
            }
        }
        return true;
    };
    runWorkers(threads, [&](int) {
        for (uint32_t band; !failed && (band = nextBand.fetch_add(1)) < bands;) {
            // A band that throws (no memory) must still end the others' waits for it.
            bool read = false;
            try {
                read = clip.readBand(frameIndex, band, mosaic);
            } catch (...) {
                failed = true;
                throw;
            }
            if (read)
                ready[band].store(true, std::memory_order_release);
            else
                failed = true;
        }
        typename Row::Scratch scratch;
        for (uint32_t y0; !failed && (y0 = nextRow.fetch_add(kRowsPerTask)) < rows;) {
            const uint32_t y1 = std::min(rows, y0 + kRowsPerTask);
            uint32_t first = 0, last = 0;
            needs(y0, y1, &first, &last);
            if (!waitFor(first, last))
                return;
            for (uint32_t y = y0; y < y1; ++y)
                row(y, scratch);
        }
    });
    return !failed;
}

// The steps of the raw values a scale develops: quarters at full scale, the centred cells' sixteenths and
// quarters at half scale, the cell sums below.
const uint32_t (&stepsOf(DecodeScale scale))[3]
{
    if (scale == DecodeScale::Half)
        return SiteTables::kHalfCentres;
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
    shareRows(useful, blocksHigh, BlockSumRow{sums.data(), blocksWide, blocksHigh, pipe, tables.get(), out});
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
    const MosaicView mosaic{buffer.data(), width, height};
    uint32_t outWidth, outHeight;
    scaledSize(width, height, scale, &outWidth, &outHeight);
    const auto tables = siteTablesFor(pipe, stepsOf(scale), threads);
    const uint32_t lastRow = height - 1;
    if (scale == DecodeScale::Full) {
        // The demosaic reads the row above and below (mirrored at the edges, so still inside).
        auto needs = [&](uint32_t y0, uint32_t y1, uint32_t* first, uint32_t* last) {
            *first = y0 > 0 ? y0 - 1 : 0;
            *last = std::min(y1, lastRow);
        };
        return decompressAndDevelop(clip, frameIndex, threads, buffer.data(), outHeight, needs,
                                    FullRow{mosaic, pipe, tables.get(), out});
    }
    const uint32_t cells = uint32_t(scale) / 2;
    // Centred red and blue also read the mosaic row above and below (mirrored at the edges), at the eighth
    // scale the block rows above and below.
    const uint32_t reach = cells == 4 ? 8 : 1;
    auto needs = [&](uint32_t y0, uint32_t y1, uint32_t* first, uint32_t* last) {
        *first = std::min(y0 > 0 ? 2 * y0 * cells - reach : 0, lastRow);
        *last = std::min(2 * y1 * cells - 1 + reach, lastRow);
    };
    return decompressAndDevelop(clip, frameIndex, threads, buffer.data(), outHeight, needs,
                                BinnedRow{mosaic, cells, outWidth, pipe, tables.get(), out});
}

} // namespace standin
