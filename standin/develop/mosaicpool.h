// Reused mosaic buffers, so that a frame's decompression writes into memory that is already mapped.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

namespace standin
{

// One buffer of at least the asked number of values, returned to the pool when it goes.
class PooledMosaic
{
public:
    explicit PooledMosaic(size_t values);
    PooledMosaic(const PooledMosaic&) = delete;
    PooledMosaic& operator=(const PooledMosaic&) = delete;
    ~PooledMosaic();

    uint16_t* data() const { return buffer.get(); }

private:
    std::unique_ptr<uint16_t[]> buffer;
    size_t capacity = 0;
};

} // namespace standin
