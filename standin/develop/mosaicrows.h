// Turning rows of an RGGB mosaic into developed rows at each decode scale.
#pragma once

#include <cstdint>
#include <vector>

namespace standin
{

class PixelPipe;
struct SiteTables;

// A whole decompressed mosaic, width x height photosite values, red at (0, 0).
struct MosaicView {
    const uint16_t* values;
    uint32_t width, height;
};

// Full scale: bilinear demosaic of output row y, the image's edges mirrored (row -1 reads row 1, so every
// neighbour keeps its colour). scratch is the caller's, reused between rows. tables, when not null, are the
// pipe's site tables, which give the same bytes faster.
void developFullRow(const MosaicView& mosaic, uint32_t y, const PixelPipe& pipe, const SiteTables* tables,
                    uint16_t* out, std::vector<uint16_t>& scratch);

// Half scale (cells 1): output pixel (x, y) is 2x2 cell (x, y) with each colour at the cell's centre: the mean
// of its greens, red and blue interpolated from the four nearest sites of their colour (the edges mirrored).
// Quarter and eighth (cells 2 or 4): the mean of the cells*cells 2x2 cells from cell (x * cells, y * cells) on
// (red: their red photosites, green: both greens, blue: their blue ones). Cells past the mosaic's last whole
// cell are left out, photosites past its edge read the edge.
void developBinnedRow(const MosaicView& mosaic, uint32_t cells, uint32_t y, uint32_t outWidth, const PixelPipe& pipe,
                      const SiteTables* tables, uint16_t* out, std::vector<int32_t>& scratch);

// Eighth scale from a frame's stored block sums (four per 8x8 block: red, green of red rows, green of blue
// rows, blue; each the sum of 16 photosites): the same pixels as developBinnedRow with cells 4.
void developBlockSumRow(const uint16_t* sums, uint32_t blocksWide, uint32_t y, const PixelPipe& pipe,
                        const SiteTables* tables, uint16_t* out);

} // namespace standin
