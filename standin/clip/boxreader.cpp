// Bounds-checked big-endian reading of ISO base media boxes held in memory.
#include "clip/boxreader.h"

namespace standin
{

// Every read passes through need(), which refuses a request beyond the remaining bytes and leaves
// the reader failed from then on. nextBox() cuts a span into boxes whose bodies are readers of
// their own, unable to run past their box. findBox() walks a copy, so the caller's position stays
// put.
bool ByteReader::need(size_t count)
{
    if (!ok_ || count > size_ - pos_) {
        ok_ = false;
        return false;
    }
    return true;
}

uint8_t ByteReader::u8()
{
    if (!need(1))
        return 0;
    return data_[pos_++];
}

uint16_t ByteReader::u16()
{
    // Read in its own statement because the operands of | have no fixed evaluation order.
    const uint16_t high = u8();
    return uint16_t(high << 8 | u8());
}

uint32_t ByteReader::u32()
{
    const uint32_t high = u16();
    return high << 16 | u16();
}

uint64_t ByteReader::u64()
{
    const uint64_t high = u32();
    return high << 32 | u32();
}

std::string ByteReader::fourCC()
{
    if (!need(4))
        return std::string();
    std::string code(reinterpret_cast<const char*>(data_ + pos_), 4);
    pos_ += 4;
    return code;
}

ByteReader ByteReader::take(size_t count)
{
    if (!need(count)) {
        ByteReader failed;
        failed.ok_ = false;
        return failed;
    }
    ByteReader part(data_ + pos_, count);
    pos_ += count;
    return part;
}

bool nextBox(ByteReader& in, Box* box)
{
    if (!in.ok() || in.atEnd())
        return false;
    const size_t start = in.remaining();
    uint64_t size = in.u32();
    box->type = in.fourCC();
    if (size == 1)
        size = in.u64();
    else if (size == 0)
        size = start; // the box runs to the end
    // 8 bytes, or 16 with a 64-bit size. The size counts the header, so 24 with a short header
    // leaves a body of 16, and a size below the header would wrap in the subtraction.
    const size_t header = start - in.remaining();
    if (!in.ok() || size < header || size - header > in.remaining()) {
        in.skip(in.remaining() + 1); // marks the reader failed
        return false;
    }
    box->body = in.take(size_t(size - header));
    return box->body.ok();
}

bool findBox(ByteReader body, const char* type, Box* box)
{
    while (nextBox(body, box)) {
        if (box->type == type)
            return true;
    }
    return false;
}

} // namespace standin
