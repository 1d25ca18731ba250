// Bounds-checked big-endian reading of ISO base media boxes held in memory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace standin
{

// Reads forward through a span of bytes. A read past the end yields 0 and marks the reader failed, so a
// parser can read a whole record and check ok() once.
class ByteReader
{
public:
    ByteReader() = default;
    ByteReader(const uint8_t* data, size_t size) : data_(data), size_(size) {}

    uint8_t u8();
    uint16_t u16();
    uint32_t u32();
    uint64_t u64();
    std::string fourCC();
    // Hands out the next count bytes as a sub-reader (failed and empty when fewer remain).
    ByteReader take(size_t count);
    void skip(size_t count) { take(count); }

    bool ok() const { return ok_; }
    bool atEnd() const { return pos_ == size_; }
    size_t remaining() const { return size_ - pos_; }
    const uint8_t* current() const { return data_ + pos_; }

private:
    bool need(size_t count);

    const uint8_t* data_ = nullptr;
    size_t size_ = 0;
    size_t pos_ = 0;
    bool ok_ = true;
};

struct Box {
    std::string type;
    ByteReader body; // the box's contents after its header
};

// Takes the next box from a reader positioned at a box header (32-bit or 64-bit size). False at the end or
// when the header or the size does not fit what remains (the reader is then marked failed).
bool nextBox(ByteReader& in, Box* box);

// The first child box of the given type among the boxes of body; false when there is none.
bool findBox(ByteReader body, const char* type, Box* box);

} // namespace standin
