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
// Quarter (cells 2): the mean of the four such centred cells of its 4x4 photosites. Eighth (cells 4): the
// 8x8 block's sums, red and blue moved to the block's centre between the sums of the neighbouring blocks
// (developCentredBlocks), as the stored block sums give them too. Mosaics too small for one output pixel's
// cells take the plain means of the cells there are: photosites past the edge read the edge.
void developBinnedRow(const MosaicView& mosaic, uint32_t cells, uint32_t y, uint32_t outWidth, const PixelPipe& pipe,
                      const SiteTables* tables, uint16_t* out, std::vector<int32_t>& scratch);

// One row of eighth-scale pixels from the sums of the blocks of a block row and of the rows above and below
// (three a block: 16 reds, 32 greens, 16 blues; at the frame's edges a row or block is its own neighbour):
// green the block's; red, whose sites centre half a photosite up and left of the block's centre, interpolated
// there from this block and those right, below and diagonally so (225, 15, 15, 1 over 256, in sixteenths of a
// count); blue likewise from the blocks left, above and diagonally so. Block sums hold nothing finer, so at
// this scale a colour is centred between blocks, not between sites.
void developCentredBlocks(const int32_t* above, const int32_t* row, const int32_t* below, uint32_t blocks,
                          const PixelPipe& pipe, const SiteTables* tables, uint16_t* out);

// Eighth scale from a frame's stored block sums (four per 8x8 block: red, green of red rows, green of blue
// rows, blue; each the sum of 16 photosites): the same pixels as developBinnedRow with cells 4.
void developBlockSumRow(const uint16_t* sums, uint32_t blocksWide, uint32_t blocksHigh, uint32_t y,
                        const PixelPipe& pipe, const SiteTables* tables, uint16_t* out);

} // namespace standin
