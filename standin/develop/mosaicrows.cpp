// Bilinear demosaic, cell binning and block sums, one output row at a time.
#include "mosaicrows.h"

#include "pixelpipe.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

namespace standin
{

namespace
{

uint32_t mirror(int64_t i, uint32_t n)
{
    if (n == 1)
        return 0;
    if (i < 0)
        return uint32_t(-i);
    if (i >= int64_t(n))
        return uint32_t(2 * int64_t(n - 1) - i);
    return uint32_t(i);
}

// Copies a mosaic row into dst[1 .. width] with its mirrored neighbours in dst[0] and dst[width + 1].
void padRow(const MosaicView& mosaic, uint32_t row, uint16_t* dst)
{
    const uint16_t* src = mosaic.values + size_t(row) * mosaic.width;
    std::memcpy(dst + 1, src, mosaic.width * sizeof(uint16_t));
    dst[0] = src[mirror(-1, mosaic.width)];
    dst[mosaic.width + 1] = src[mirror(mosaic.width, mosaic.width)];
}

} // namespace

void developFullRow(const MosaicView& mosaic, uint32_t y, const PixelPipe& pipe, uint16_t* out,
                    std::vector<uint16_t>& scratch)
{
    const uint32_t w = mosaic.width;
    const size_t stride = w + 2;
    scratch.resize(3 * stride);
    padRow(mosaic, mirror(int64_t(y) - 1, mosaic.height), scratch.data());
    padRow(mosaic, y, scratch.data() + stride);
    padRow(mosaic, mirror(int64_t(y) + 1, mosaic.height), scratch.data() + 2 * stride);
    const uint16_t* a = scratch.data() + 1; // above
    const uint16_t* m = a + stride;         // this row
    const uint16_t* d = m + stride;         // below

    auto orthogonal = [&](ptrdiff_t x) { return float(a[x] + d[x] + m[x - 1] + m[x + 1]) * 0.25f; };
    auto diagonal = [&](ptrdiff_t x) { return float(a[x - 1] + a[x + 1] + d[x - 1] + d[x + 1]) * 0.25f; };
    auto vertical = [&](ptrdiff_t x) { return float(a[x] + d[x]) * 0.5f; };
    auto horizontal = [&](ptrdiff_t x) { return float(m[x - 1] + m[x + 1]) * 0.5f; };

    if (y % 2 == 0) {
        for (uint32_t x = 0; x < w; ++x, out += 4) {
            if (x % 2 == 0)
                pipe.develop(float(m[x]), orthogonal(x), diagonal(x), out);
            else
                pipe.develop(horizontal(x), float(m[x]), vertical(x), out);
        }
    } else {
        for (uint32_t x = 0; x < w; ++x, out += 4) {
            if (x % 2 == 0)
                pipe.develop(vertical(x), float(m[x]), horizontal(x), out);
            else
                pipe.develop(diagonal(x), orthogonal(x), float(m[x]), out);
        }
    }
}

void developBinnedRow(const MosaicView& mosaic, uint32_t cells, uint32_t y, uint32_t outWidth, const PixelPipe& pipe,
                      uint16_t* out, std::vector<int32_t>& scratch)
{
    const uint32_t w = mosaic.width;
    const uint32_t cellsWide = std::max(1u, w / 2), cellsHigh = std::max(1u, mosaic.height / 2);
    const uint32_t cellRow0 = y * cells, cellRow1 = std::min(cellRow0 + cells, cellsHigh);
    scratch.assign(size_t(outWidth) * 3, 0);
    int32_t* sums = scratch.data();

    for (uint32_t cy = cellRow0; cy < cellRow1; ++cy) {
        const uint16_t* r0 = mosaic.values + size_t(std::min(2 * cy, mosaic.height - 1)) * w;
        const uint16_t* r1 = mosaic.values + size_t(std::min(2 * cy + 1, mosaic.height - 1)) * w;
        for (uint32_t x = 0; x < outWidth; ++x) {
            const uint32_t cx1 = std::min(x * cells + cells, cellsWide);
            int32_t red = 0, green = 0, blue = 0;
            for (uint32_t cx = x * cells; cx < cx1; ++cx) {
                const uint32_t c0 = std::min(2 * cx, w - 1), c1 = std::min(2 * cx + 1, w - 1);
                red += r0[c0];
                green += r0[c1] + r1[c0];
                blue += r1[c1];
            }
            sums[3 * x] += red;
            sums[3 * x + 1] += green;
            sums[3 * x + 2] += blue;
        }
    }
    const uint32_t rows = cellRow1 - cellRow0;
    for (uint32_t x = 0; x < outWidth; ++x, out += 4) {
        const uint32_t count = rows * (std::min(x * cells + cells, cellsWide) - x * cells);
        const float single = 1.0f / float(count), pair = 1.0f / float(2 * count);
        pipe.develop(float(sums[3 * x]) * single, float(sums[3 * x + 1]) * pair, float(sums[3 * x + 2]) * single, out);
    }
}

void developBlockSumRow(const uint16_t* sums, uint32_t blocksWide, uint32_t y, const PixelPipe& pipe, uint16_t* out)
{
    const uint16_t* block = sums + size_t(y) * blocksWide * 4;
    const float single = 1.0f / 16, pair = 1.0f / 32;
    for (uint32_t x = 0; x < blocksWide; ++x, block += 4, out += 4)
        pipe.develop(float(block[0]) * single, float(block[1] + block[2]) * pair, float(block[3]) * single, out);
}

} // namespace standin
