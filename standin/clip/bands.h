// Frame payloads as independently zstd-compressed bands of whole mosaic rows.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace standin
{

struct Mosaic;

// Bands per frame for a mosaic of this height: about 16 rows or more each, at most kMaxBands, so that up
// to that many threads can share one frame. Always at least 1 and never more than the height.
constexpr uint32_t kMaxBands = 32;
uint32_t chooseBandCount(uint32_t height);

// Rows of band b out of count for a mosaic of height rows: an even split, every band non-empty when
// count <= height.
void splitRows(uint32_t height, uint32_t count, uint32_t band, uint32_t* firstRow, uint32_t* rowCount);

struct CompressedFrame {
    std::vector<uint8_t> payload;    // the bands one after another
    std::vector<uint32_t> bandSizes; // compressed size of each band
    std::vector<uint8_t> blockSums;  // the 8x8 block sums of ClipFile::readBlockSums, little-endian; empty: none
};

// The block sums of a mosaic as ClipFile::readBlockSums gives them, as little-endian bytes; empty for a mosaic
// smaller than one block.
std::vector<uint8_t> blockSums(const Mosaic& mosaic);

// Compresses every band of mosaic (little-endian 16-bit values), using up to threads threads (fewer when no more
// can be started). False when zstd fails; std::bad_alloc when memory runs out, zstd's included.
bool compressFrame(const Mosaic& mosaic, int threads, CompressedFrame* out);

// Decompresses one band's zstd frame into exactly values 16-bit values; false unless the frame is intact and
// holds exactly that many; std::bad_alloc when zstd finds no memory.
bool decompressBand(const uint8_t* data, size_t size, uint16_t* out, size_t values);

} // namespace standin
