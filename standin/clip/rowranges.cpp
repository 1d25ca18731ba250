// Picture rows shared out through the stand-in's workers.
#include "clip/rowranges.h"

#include "platform/usablecores.h"
#include "workers/workers.h"

#include <algorithm>
#include <atomic>

namespace standin
{

void forRowRanges(uint32_t height, uint32_t minRows, const std::function<void(uint32_t first, uint32_t end)>& rows)
{
    const uint32_t threads = std::clamp<uint32_t>(usableCores(), 1, 8);
    const uint32_t parts = std::max<uint32_t>(1, std::min(threads, height / minRows));
    // A worker whose pool thread is busy runs on the caller after the others, so the parts go to whichever
    // worker asks next.
    std::atomic<uint32_t> next{0};
    runWorkers(int(parts), [&](int) {
        for (uint32_t p; (p = next.fetch_add(1)) < parts;)
            rows(height * p / parts, height * (p + 1) / parts);
    });
}

} // namespace standin
