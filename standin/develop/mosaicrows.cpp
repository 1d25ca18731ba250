// Bilinear demosaic, cell binning and block sums, one output row at a time.
#include "develop/mosaicrows.h"

#include "develop/pixelpipe.h"
#include "develop/sitetables.h"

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

// The full-scale row through the site tables: the raw means as quarter steps (a photosite 4v, the mean of two
// 2 x their sum, of four their sum).
void fullRowFromTables(const uint16_t* a, const uint16_t* m, const uint16_t* d, uint32_t w, uint32_t odd,
                       const SiteTables& t, uint16_t* out)
{
    auto put = [&](uint32_t r, uint32_t g, uint32_t b, uint16_t* o) {
        o[0] = t.at(0, r);
        o[1] = t.at(1, g);
        o[2] = t.at(2, b);
        o[3] = 65535;
    };
    auto orthogonal = [&](ptrdiff_t x) { return uint32_t(a[x] + d[x] + m[x - 1] + m[x + 1]); };
    auto diagonal = [&](ptrdiff_t x) { return uint32_t(a[x - 1] + a[x + 1] + d[x - 1] + d[x + 1]); };
    auto vertical = [&](ptrdiff_t x) { return 2 * uint32_t(a[x] + d[x]); };
    auto horizontal = [&](ptrdiff_t x) { return 2 * uint32_t(m[x - 1] + m[x + 1]); };
    uint32_t x = 0;
    if (!odd) {
        for (; x + 1 < w; x += 2, out += 8) {
            put(4 * uint32_t(m[x]), orthogonal(x), diagonal(x), out);
            put(horizontal(x + 1), 4 * uint32_t(m[x + 1]), vertical(x + 1), out + 4);
        }
        if (x < w)
            put(4 * uint32_t(m[x]), orthogonal(x), diagonal(x), out);
    } else {
        for (; x + 1 < w; x += 2, out += 8) {
            put(vertical(x), 4 * uint32_t(m[x]), horizontal(x), out);
            put(diagonal(x + 1), orthogonal(x + 1), 4 * uint32_t(m[x + 1]), out + 4);
        }
        if (x < w)
            put(vertical(x), 4 * uint32_t(m[x]), horizontal(x), out);
    }
}

// Half scale: one pixel per 2x2 cell with each colour at the cell's centre. The two greens' mean is centred
// already; red and blue sit half a photosite off the centre, diagonally opposite each other, so each is
// interpolated bilinearly from the four nearest sites of its colour (9, 3, 3 and 1 sixteenths, the edges
// mirrored as at full scale). Red and blue are in sixteenths, green in quarters: the steps of the tables.
void centredHalfRow(const MosaicView& mosaic, uint32_t y, uint32_t outWidth, const PixelPipe& pipe,
                    const SiteTables* tables, uint16_t* out)
{
    const uint32_t w = mosaic.width, h = mosaic.height;
    auto row = [&](int64_t r) { return mosaic.values + size_t(mirror(r, h)) * w; };
    const uint16_t *reds = row(2 * int64_t(y)), *blues = row(2 * int64_t(y) + 1);
    const uint16_t *nextReds = row(2 * int64_t(y) + 2), *lastBlues = row(2 * int64_t(y) - 1);
    // Cell x's red at column c = 2x, the red of the cell after at right, the blue of the cell before at left.
    auto develop = [&](uint32_t x, uint32_t left, uint32_t right) {
        const uint32_t c = 2 * x;
        const uint32_t red = 9 * uint32_t(reds[c]) + 3 * uint32_t(reds[right] + nextReds[c]) + nextReds[right];
        const uint32_t green = 2 * uint32_t(reds[c + 1] + blues[c]);
        const uint32_t blue =
            9 * uint32_t(blues[c + 1]) + 3 * uint32_t(blues[left] + lastBlues[c + 1]) + lastBlues[left];
        uint16_t* o = out + size_t(x) * 4;
        if (tables) {
            o[0] = tables->at(0, red);
            o[1] = tables->at(1, green);
            o[2] = tables->at(2, blue);
            o[3] = 65535;
        } else {
            pipe.develop(float(red) * (1.0f / 16), float(green) * 0.25f, float(blue) * (1.0f / 16), o);
        }
    };
    develop(0, mirror(-1, w), mirror(2, w));
    if (outWidth > 1)
        develop(outWidth - 1, 2 * outWidth - 3, mirror(2 * int64_t(outWidth), w));
    if (!tables) {
        for (uint32_t x = 1; x + 1 < outWidth; ++x)
            develop(x, 2 * x - 1, 2 * x + 2);
        return;
    }
    // The cells between the first and the last, the bulk of the frame, with the tables' pointers and limits
    // held in registers: about twice as fast as through the helper above.
    const uint16_t *tr = tables->channel[0].data(), *tg = tables->channel[1].data(), *tb = tables->channel[2].data();
    const auto lr = uint32_t(tables->channel[0].size() - 1), lg = uint32_t(tables->channel[1].size() - 1),
               lb = uint32_t(tables->channel[2].size() - 1);
    uint16_t* o = out + 4;
    for (uint32_t c = 2; c + 2 < 2 * outWidth; c += 2, o += 4) {
        const uint32_t red = 9u * reds[c] + 3u * (reds[c + 2] + nextReds[c]) + nextReds[c + 2];
        const uint32_t green = 2u * (reds[c + 1] + blues[c]);
        const uint32_t blue = 9u * blues[c + 1] + 3u * (blues[c - 1] + lastBlues[c + 1]) + lastBlues[c - 1];
        o[0] = tr[std::min(red, lr)];
        o[1] = tg[std::min(green, lg)];
        o[2] = tb[std::min(blue, lb)];
        o[3] = 65535;
    }
}

// Quarter scale: each colour at the centre of its 4x4 photosites, the mean of the four half-scale cells it
// covers, each with its red and blue taken at the cell's centre as centredHalfRow does. Red and blue are in
// 64ths (four cells of 16ths), green the sum of the eight greens: the steps of the tables.
void centredQuarterRow(const MosaicView& mosaic, uint32_t y, uint32_t outWidth, const PixelPipe& pipe,
                       const SiteTables* tables, uint16_t* out, std::vector<int32_t>& scratch)
{
    const uint32_t w = mosaic.width, h = mosaic.height;
    auto row = [&](int64_t r) { return mosaic.values + size_t(mirror(r, h)) * w; };
    scratch.assign(size_t(outWidth) * 3, 0);
    int32_t* sums = scratch.data();
    for (int64_t cy = 2 * int64_t(y); cy < 2 * int64_t(y) + 2; ++cy) {
        const uint16_t *reds = row(2 * cy), *blues = row(2 * cy + 1);
        const uint16_t *nextReds = row(2 * cy + 2), *lastBlues = row(2 * cy - 1);
        // Cell cx's red at column c = 2 cx, the red of the cell after at right, the blue of the cell before at
        // left; only the first and the last cell have theirs mirrored.
        auto add = [&](uint32_t cx, uint32_t left, uint32_t right) {
            const uint32_t c = 2 * cx;
            int32_t* s = sums + size_t(cx / 2) * 3;
            s[0] += 9 * int32_t(reds[c]) + 3 * int32_t(reds[right] + nextReds[c]) + int32_t(nextReds[right]);
            s[1] += int32_t(reds[c + 1]) + int32_t(blues[c]);
            s[2] += 9 * int32_t(blues[c + 1]) + 3 * int32_t(blues[left] + lastBlues[c + 1]) + int32_t(lastBlues[left]);
        };
        const uint32_t last = 2 * outWidth - 1;
        add(0, mirror(-1, w), mirror(2, w));
        for (uint32_t cx = 1; cx < last; ++cx)
            add(cx, 2 * cx - 1, 2 * cx + 2);
        add(last, 2 * last - 1, mirror(2 * int64_t(last) + 2, w));
    }
    for (uint32_t x = 0; x < outWidth; ++x, out += 4) {
        const int32_t* s = sums + size_t(x) * 3;
        if (tables) {
            out[0] = tables->at(0, uint32_t(s[0]));
            out[1] = tables->at(1, uint32_t(s[1]));
            out[2] = tables->at(2, uint32_t(s[2]));
            out[3] = 65535;
        } else {
            pipe.develop(float(s[0]) * (1.0f / 64), float(s[1]) * (1.0f / 8), float(s[2]) * (1.0f / 64), out);
        }
    }
}

// The red, green and blue sums (16, 32 and 16 photosites) of each 8x8 block of block row y, three a block.
void blockRowSums(const MosaicView& mosaic, uint32_t y, uint32_t blocks, int32_t* sums)
{
    std::fill(sums, sums + size_t(blocks) * 3, 0);
    for (uint32_t r = 8 * y; r < 8 * y + 8; r += 2) {
        const uint16_t *r0 = mosaic.values + size_t(r) * mosaic.width, *r1 = r0 + mosaic.width;
        for (uint32_t x = 0; x < blocks; ++x) {
            int32_t* s = sums + size_t(x) * 3;
            for (uint32_t k = 8 * x; k < 8 * x + 8; k += 2) {
                s[0] += r0[k];
                s[1] += r0[k + 1] + r1[k];
                s[2] += r1[k + 1];
            }
        }
    }
}

} // namespace

void developCentredBlocks(const int32_t* above, const int32_t* row, const int32_t* below, uint32_t blocks,
                          const PixelPipe& pipe, const SiteTables* tables, uint16_t* out)
{
    for (uint32_t x = 0; x < blocks; ++x, out += 4) {
        const size_t self = size_t(x) * 3, next = size_t(std::min(x + 1, blocks - 1)) * 3,
                     last = size_t(x > 0 ? x - 1 : 0) * 3;
        // Weights of a half-photosite shift across blocks of eight: 15/16 and 1/16 along each axis, rounded
        // to sixteenths of a count.
        const auto red = uint32_t((225 * row[self] + 15 * (row[next] + below[self]) + below[next] + 128) >> 8);
        const auto blue =
            uint32_t((225 * row[self + 2] + 15 * (row[last + 2] + above[self + 2]) + above[last + 2] + 128) >> 8);
        const auto green = uint32_t(row[self + 1]);
        if (tables) {
            out[0] = tables->at(0, red);
            out[1] = tables->at(1, green);
            out[2] = tables->at(2, blue);
            out[3] = 65535;
        } else {
            pipe.develop(float(red) * (1.0f / 16), float(green) * (1.0f / 32), float(blue) * (1.0f / 16), out);
        }
    }
}

void developFullRow(const MosaicView& mosaic, uint32_t y, const PixelPipe& pipe, const SiteTables* tables,
                    uint16_t* out, std::vector<uint16_t>& scratch)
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

    if (tables) {
        fullRowFromTables(a, m, d, w, y % 2, *tables, out);
        return;
    }
    // Pixels in pairs, red or green site first on even rows, green or blue site first on odd rows.
    uint32_t x = 0;
    if (y % 2 == 0) {
        for (; x + 1 < w; x += 2, out += 8) {
            pipe.develop(float(m[x]), orthogonal(x), diagonal(x), out);
            pipe.develop(horizontal(x + 1), float(m[x + 1]), vertical(x + 1), out + 4);
        }
        if (x < w)
            pipe.develop(float(m[x]), orthogonal(x), diagonal(x), out);
    } else {
        for (; x + 1 < w; x += 2, out += 8) {
            pipe.develop(vertical(x), float(m[x]), horizontal(x), out);
            pipe.develop(diagonal(x + 1), orthogonal(x + 1), float(m[x + 1]), out + 4);
        }
        if (x < w)
            pipe.develop(vertical(x), float(m[x]), horizontal(x), out);
    }
}

void developBinnedRow(const MosaicView& mosaic, uint32_t cells, uint32_t y, uint32_t outWidth, const PixelPipe& pipe,
                      const SiteTables* tables, uint16_t* out, std::vector<int32_t>& scratch)
{
    const uint32_t w = mosaic.width;
    const uint32_t cellsWide = std::max(1u, w / 2), cellsHigh = std::max(1u, mosaic.height / 2);
    const uint32_t cellRow0 = y * cells, cellRow1 = std::min(cellRow0 + cells, cellsHigh);
    auto row = [&](uint32_t r) { return mosaic.values + size_t(std::min(r, mosaic.height - 1)) * w; };
    // Output pixels whose cells all lie inside the mosaic need no clamping (all of them but on tiny mosaics).
    const uint32_t inside = w >= 2 ? std::min(outWidth, cellsWide / cells) : 0;

    // Whole cells are centred; a mosaic too small for one output pixel's cells takes the means below.
    if (cells == 1 && inside == outWidth && cellRow1 > cellRow0) {
        centredHalfRow(mosaic, y, outWidth, pipe, tables, out);
        return;
    }
    if (cells == 2 && inside == outWidth && cellRow1 - cellRow0 == cells) {
        centredQuarterRow(mosaic, y, outWidth, pipe, tables, out, scratch);
        return;
    }
    const uint32_t blocksHigh = mosaic.height / 8;
    if (cells == 4 && inside == outWidth && y < blocksHigh) {
        scratch.resize(size_t(outWidth) * 9);
        int32_t *above = scratch.data(), *self = above + size_t(outWidth) * 3, *below = self + size_t(outWidth) * 3;
        blockRowSums(mosaic, y > 0 ? y - 1 : y, outWidth, above);
        blockRowSums(mosaic, y, outWidth, self);
        blockRowSums(mosaic, y + 1 < blocksHigh ? y + 1 : y, outWidth, below);
        developCentredBlocks(above, self, below, outWidth, pipe, tables, out);
        return;
    }

    scratch.assign(size_t(outWidth) * 3, 0);
    int32_t* sums = scratch.data();
    for (uint32_t cy = cellRow0; cy < cellRow1; ++cy) {
        const uint16_t *r0 = row(2 * cy), *r1 = row(2 * cy + 1);
        for (uint32_t x = 0; x < inside; ++x) {
            const uint16_t *p0 = r0 + 2 * x * cells, *p1 = r1 + 2 * x * cells;
            int32_t red = 0, green = 0, blue = 0;
            for (uint32_t k = 0; k < 2 * cells; k += 2) {
                red += p0[k];
                green += p0[k + 1] + p1[k];
                blue += p1[k + 1];
            }
            sums[3 * x] += red;
            sums[3 * x + 1] += green;
            sums[3 * x + 2] += blue;
        }
        for (uint32_t x = inside; x < outWidth; ++x) {
            const uint32_t cx1 = std::min(x * cells + cells, cellsWide);
            for (uint32_t cx = x * cells; cx < cx1; ++cx) {
                const uint32_t c0 = std::min(2 * cx, w - 1), c1 = std::min(2 * cx + 1, w - 1);
                sums[3 * x] += r0[c0];
                sums[3 * x + 1] += r0[c1] + r1[c0];
                sums[3 * x + 2] += r1[c1];
            }
        }
    }
    // Only mosaics too small for whole cells come here: pixel by pixel.
    const uint32_t rows = cellRow1 - cellRow0;
    for (uint32_t x = 0; x < outWidth; ++x, out += 4) {
        const uint32_t count = rows * (std::min(x * cells + cells, cellsWide) - x * cells);
        const float single = 1.0f / float(count), pair = 1.0f / float(2 * count);
        pipe.develop(float(sums[3 * x]) * single, float(sums[3 * x + 1]) * pair, float(sums[3 * x + 2]) * single, out);
    }
}

void developBlockSumRow(const uint16_t* sums, uint32_t blocksWide, uint32_t blocksHigh, uint32_t y,
                        const PixelPipe& pipe, const SiteTables* tables, uint16_t* out)
{
    // The stored red, two greens and blue of this block row and its neighbours, as the binning sums them.
    std::vector<int32_t> rows(size_t(blocksWide) * 9);
    const uint32_t neighbours[3] = {y > 0 ? y - 1 : y, y, y + 1 < blocksHigh ? y + 1 : y};
    for (int r = 0; r < 3; ++r) {
        const uint16_t* block = sums + size_t(neighbours[r]) * blocksWide * 4;
        int32_t* s = rows.data() + size_t(r) * blocksWide * 3;
        for (uint32_t x = 0; x < blocksWide; ++x, block += 4, s += 3) {
            s[0] = block[0];
            s[1] = block[1] + block[2];
            s[2] = block[3];
        }
    }
    developCentredBlocks(rows.data(), rows.data() + size_t(blocksWide) * 3, rows.data() + size_t(blocksWide) * 6,
                         blocksWide, pipe, tables, out);
}

} // namespace standin
