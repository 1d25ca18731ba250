// A small pool of mosaic buffers shared by all developments of the process.
#include "develop/mosaicpool.h"

#include <mutex>
#include <new>
#include <utility>
#include <vector>

namespace standin
{

namespace
{

// A frame in flight holds a mosaic and an image; more are allocated and dropped again.
constexpr size_t kKeptBuffers = 4;
// Values; a 6K frame's image is 85 M values.
constexpr size_t kLargestKept = size_t(96) << 20;

struct Pool {
    std::mutex mutex;
    std::vector<std::pair<std::unique_ptr<uint16_t[]>, size_t>> free;
};

Pool& pool()
{
    static Pool instance;
    return instance;
}

} // namespace

PooledMosaic::PooledMosaic(size_t values)
{
    {
        std::lock_guard<std::mutex> lock(pool().mutex);
        auto& free = pool().free;
        for (size_t i = 0; i < free.size(); ++i)
            if (free[i].second >= values) {
                buffer = std::move(free[i].first);
                capacity = free[i].second;
                free.erase(free.begin() + i);
                return;
            }
    }
    buffer.reset(new uint16_t[values]); // left uninitialised: every value is written before it is read
    capacity = values;
}

PooledMosaic::~PooledMosaic()
{
    if (capacity > kLargestKept)
        return; // an odd size (a shaped test image): not worth the memory it would hold on to
    std::lock_guard<std::mutex> lock(pool().mutex);
    auto& free = pool().free;
    try {
        free.emplace_back(std::move(buffer), capacity);
    } catch (const std::bad_alloc&) {
        return; // no room to list it (only before the list has grown once): the buffer goes with this one
    }
    if (free.size() > kKeptBuffers)
        free.erase(free.begin());
}

} // namespace standin
