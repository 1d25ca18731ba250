// Big-endian byte building with nested ISO base media boxes.
#include "clip/boxwriter.h"

#include <cstring>
#include <stdexcept>

namespace standin
{

// Numbers are appended high byte first, and box sizes are filled in afterwards: begin() notes
// where the box starts and writes a zero size, which end() overwrites. Open boxes form a stack, so
// each begin() or beginFull() needs its own end(), innermost first.
void BoxWriter::u16(uint16_t v)
{
    u8(uint8_t(v >> 8));
    u8(uint8_t(v));
}

void BoxWriter::u32(uint32_t v)
{
    u16(uint16_t(v >> 16));
    u16(uint16_t(v));
}

void BoxWriter::u64(uint64_t v)
{
    u32(uint32_t(v >> 32));
    u32(uint32_t(v));
}

void BoxWriter::fourCC(const char* code)
{
    raw(code, 4);
}

void BoxWriter::raw(const void* data, size_t size)
{
    const auto* p = static_cast<const uint8_t*>(data);
    bytes_.insert(bytes_.end(), p, p + size);
}

void BoxWriter::begin(const char* type)
{
    open_.push_back(bytes_.size());
    u32(0);
    fourCC(type);
}

void BoxWriter::beginFull(const char* type, uint8_t version, uint32_t flags)
{
    begin(type);
    u32(uint32_t(version) << 24 | (flags & 0xFFFFFF));
}

void BoxWriter::end()
{
    const size_t start = open_.back();
    open_.pop_back();
    // Counts the header too: 4 bytes of content give a size of 12.
    const uint64_t size = bytes_.size() - start;
    if (size > UINT32_MAX)
        throw std::length_error("box larger than 4 GiB");
    for (int i = 0; i < 4; ++i)
        bytes_[start + i] = uint8_t(size >> (24 - 8 * i));
}

} // namespace standin
