// CRC-32 (the polynomial of zip and PNG) of stored data that has no checksum of its own.
#pragma once

#include <cstddef>
#include <cstdint>

namespace standin
{

uint32_t crc32(const uint8_t* data, size_t size);

} // namespace standin
