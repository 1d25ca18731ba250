// Big-endian byte building with nested ISO base media boxes, for the clip's movie header.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace standin
{

// Collects bytes in memory; begin()/end() wrap what lies between them into a box with a 32-bit size.
class BoxWriter
{
public:
    void u8(uint8_t v) { bytes_.push_back(v); }
    void u16(uint16_t v);
    void u32(uint32_t v);
    void u64(uint64_t v);
    void fourCC(const char* code);
    void zeros(size_t count) { bytes_.insert(bytes_.end(), count, 0); }
    void raw(const void* data, size_t size);

    void begin(const char* type);
    // A full box: version and 24-bit flags follow the type.
    void beginFull(const char* type, uint8_t version, uint32_t flags);
    void end();

    const std::vector<uint8_t>& bytes() const { return bytes_; }

private:
    std::vector<uint8_t> bytes_;
    std::vector<size_t> open_;
};

} // namespace standin
