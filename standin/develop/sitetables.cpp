// Building and sharing the per-channel tables of a look.
#include "develop/sitetables.h"

#include "develop/pixelpipe.h"
#include "develop/recentcache.h"
#include "workers/workers.h"

#include <algorithm>
#include <atomic>

namespace standin
{

namespace
{

// Precomputes a pipe's per-channel development as lookup tables and keeps recent sets for the
// whole process. siteTablesFor turns away pipes that tables cannot represent, then asks the cache
// under a key of everything an entry depends on. A miss runs build, whose workers fill disjoint
// slices of tables sized beforehand.
constexpr size_t kCachedTables = 4;
constexpr uint32_t kEntriesPerTask = 4096;

struct Key {
    PixelPipe::ChannelKey channels;
    uint32_t steps[3];
    bool operator==(const Key& o) const { return channels == o.channels && std::equal(steps, steps + 3, o.steps); }
};

std::shared_ptr<SiteTables> build(const PixelPipe& pipe, const uint32_t (&steps)[3], int threads)
{
    auto tables = std::make_shared<SiteTables>();
    uint32_t tasks[3];
    for (int c = 0; c < 3; ++c) {
        // The extra entry is raw 4095 itself: 4 steps give 16381 entries, cut into 4 tasks.
        tables->channel[c].resize(size_t(4095) * steps[c] + 1);
        tasks[c] = uint32_t(tables->channel[c].size() + kEntriesPerTask - 1) / kEntriesPerTask;
    }
    std::atomic<uint32_t> next{0};
    runWorkers(threads, [&](int) {
        for (uint32_t task; (task = next.fetch_add(1)) < tasks[0] + tasks[1] + tasks[2];) {
            int c = 0;
            // Turns the shared task number into a channel and a task within it: with 4 tasks per
            // channel, task 9 becomes task 1 of channel 2.
            for (; task >= tasks[c]; ++c)
                task -= tasks[c];
            std::vector<uint16_t>& t = tables->channel[c];
            const float step = 1.0f / float(steps[c]); // a power of two: i * step is exact
            const uint32_t end = std::min<uint32_t>(uint32_t(t.size()), (task + 1) * kEntriesPerTask);
            for (uint32_t i = task * kEntriesPerTask; i < end; ++i)
                t[i] = pipe.developChannel(c, float(i) * step);
        }
    });
    return tables;
}

} // namespace

std::shared_ptr<const SiteTables> siteTablesFor(const PixelPipe& pipe, const uint32_t (&steps)[3], int threads)
{
    // SiteTables::at repeats the last entry past the end, which holds only if raw 4095 is already
    // clipped.
    if (!pipe.channelsIndependent() || pipe.whiteLevel() > 4095)
        return nullptr;
    static RecentCache<Key, SiteTables, kCachedTables> cache;
    return cache.get(Key{pipe.channelKey(), {steps[0], steps[1], steps[2]}},
                     [&] { return build(pipe, steps, threads); });
}

} // namespace standin
