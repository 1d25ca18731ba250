// Frame payloads as independently zstd-compressed bands of whole mosaic rows.
#include "clip/bands.h"

#include "clip/clipformat.h"
#include "workers/workers.h"

#include <zstd.h>
#include <zstd_errors.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <mutex>
#include <new>

namespace standin
{

namespace
{

// Fast enough to write 4K clips at several frames a second; the noisy mosaic gains little from more effort.
constexpr int kCompressionLevel = 1;

struct DCtxDeleter {
    void operator()(ZSTD_DCtx* c) const { ZSTD_freeDCtx(c); }
};
struct CCtxDeleter {
    void operator()(ZSTD_CCtx* c) const { ZSTD_freeCCtx(c); }
};

// Compression contexts kept between frames, whichever threads compress them: a new context allocates and
// clears its tables, which costs about as much as compressing a band.
class CompressorPool
{
public:
    using Context = std::unique_ptr<ZSTD_CCtx, CCtxDeleter>;

    // A context at the clip's level with content checksums; null when zstd refuses the parameters.
    Context take()
    {
        {
            const std::lock_guard<std::mutex> guard(lock_);
            if (!idle_.empty()) {
                Context context = std::move(idle_.back());
                idle_.pop_back();
                return context;
            }
        }
        Context context(ZSTD_createCCtx());
        if (!context)
            throw std::bad_alloc(); // zstd's only reason to give no context
        // The checksum lets a reader refuse a damaged band instead of handing out wrong values.
        if (ZSTD_isError(ZSTD_CCtx_setParameter(context.get(), ZSTD_c_compressionLevel, kCompressionLevel)) ||
            ZSTD_isError(ZSTD_CCtx_setParameter(context.get(), ZSTD_c_checksumFlag, 1)))
            return nullptr;
        return context;
    }

    void give(Context context)
    {
        const std::lock_guard<std::mutex> guard(lock_);
        if (idle_.size() < kMaxBands)
            idle_.push_back(std::move(context)); // a full pool lets the context go
    }

private:
    std::mutex lock_;
    std::vector<Context> idle_;
};

CompressorPool& compressors()
{
    static CompressorPool pool;
    return pool;
}

ZSTD_DCtx* threadDecompressor()
{
    // Made again after a try that found no memory, so that a thread is not left without one for good.
    thread_local std::unique_ptr<ZSTD_DCtx, DCtxDeleter> context;
    if (!context)
        context.reset(ZSTD_createDCtx());
    return context.get();
}

} // namespace

uint32_t chooseBandCount(uint32_t height)
{
    return std::clamp<uint32_t>(height / 16, 1, kMaxBands);
}

void splitRows(uint32_t height, uint32_t count, uint32_t band, uint32_t* firstRow, uint32_t* rowCount)
{
    const uint64_t first = uint64_t(height) * band / count;
    const uint64_t next = uint64_t(height) * (band + 1) / count;
    *firstRow = uint32_t(first);
    *rowCount = uint32_t(next - first);
}

std::vector<uint8_t> blockSums(const Mosaic& mosaic)
{
    const uint32_t blocksWide = mosaic.width / 8, blocksHigh = mosaic.height / 8;
    std::vector<uint16_t> sums(size_t(blocksWide) * blocksHigh * 4, 0);
    for (uint32_t y = 0; y < blocksHigh * 8; ++y) {
        const uint16_t* row = mosaic.values.data() + size_t(y) * mosaic.width;
        uint16_t* block = sums.data() + size_t(y / 8) * blocksWide * 4 + (y % 2) * 2;
        for (uint32_t x = 0; x < blocksWide * 8; ++x)
            block[(x / 8) * 4 + x % 2] += row[x]; // 16 values of at most 4095 fit 16 bits
    }
    std::vector<uint8_t> bytes(sums.size() * 2);
    for (size_t i = 0; i < sums.size(); ++i) {
        bytes[2 * i] = uint8_t(sums[i]);
        bytes[2 * i + 1] = uint8_t(sums[i] >> 8);
    }
    return bytes;
}

bool compressFrame(const Mosaic& mosaic, int threads, CompressedFrame* out)
{
    const uint32_t count = chooseBandCount(mosaic.height);
    std::vector<std::vector<uint8_t>> bands(count);
    std::vector<uint8_t> sums;
    // Task 0 sums the blocks, the others compress one band each: the sums go first so that they never end
    // the frame alone.
    std::atomic<uint32_t> nextTask{0};
    std::atomic<bool> failed{false};
    auto work = [&] {
        CompressorPool::Context context;
        for (uint32_t task = nextTask++; task <= count; task = nextTask++) {
            if (task == 0) {
                sums = blockSums(mosaic);
                continue;
            }
            if (!context && !(context = compressors().take())) {
                failed = true;
                return;
            }
            const uint32_t b = task - 1;
            uint32_t first = 0, rows = 0;
            splitRows(mosaic.height, count, b, &first, &rows);
            const uint16_t* src = mosaic.values.data() + size_t(first) * mosaic.width;
            const size_t bytes = size_t(rows) * mosaic.width * sizeof(uint16_t);
            bands[b].resize(ZSTD_compressBound(bytes));
            const size_t n = ZSTD_compress2(context.get(), bands[b].data(), bands[b].size(), src, bytes);
            if (ZSTD_isError(n) && ZSTD_getErrorCode(n) == ZSTD_error_memory_allocation)
                throw std::bad_alloc();
            if (ZSTD_isError(n))
                failed = true;
            else
                bands[b].resize(n);
        }
        if (context)
            compressors().give(std::move(context));
    };
    runWorkers(std::clamp<int>(threads, 1, int(count) + 1), [&](int) { work(); });
    if (failed)
        return false;
    size_t total = 0;
    for (const auto& band : bands)
        total += band.size();
    out->payload.clear();
    out->payload.reserve(total);
    out->bandSizes.clear();
    out->blockSums = std::move(sums);
    for (const auto& band : bands) {
        out->bandSizes.push_back(uint32_t(band.size()));
        out->payload.insert(out->payload.end(), band.begin(), band.end());
    }
    return true;
}

bool decompressBand(const uint8_t* data, size_t size, uint16_t* out, size_t values)
{
    const size_t bytes = values * sizeof(uint16_t);
    if (ZSTD_getFrameContentSize(data, size) != bytes)
        return false;
    ZSTD_DCtx* context = threadDecompressor();
    if (!context)
        throw std::bad_alloc(); // not a damaged band: it must not be reported as one
    const size_t n = ZSTD_decompressDCtx(context, out, bytes, data, size);
    if (ZSTD_isError(n) && ZSTD_getErrorCode(n) == ZSTD_error_memory_allocation)
        throw std::bad_alloc();
    return !ZSTD_isError(n) && n == bytes;
}

} // namespace standin
