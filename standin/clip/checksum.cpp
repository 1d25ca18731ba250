// CRC-32 as zip writes it, through zlib, whose braided loop reads several bytes a step: the eighth-scale decode
// checks a frame's block sums on every read, so a byte-at-a-time loop would cost more than the decode itself.
#include "clip/checksum.h"

#include <zlib.h>

#include <limits>

namespace standin
{

uint32_t crc32(const uint8_t* data, size_t size)
{
    uLong crc = ::crc32(0L, Z_NULL, 0);
    // zlib takes the length as a 32-bit count.
    while (size > 0) {
        const uInt part = size > std::numeric_limits<uInt>::max() ? std::numeric_limits<uInt>::max() : uInt(size);
        crc = ::crc32(crc, data, part);
        data += part;
        size -= part;
    }
    return uint32_t(crc);
}

} // namespace standin
