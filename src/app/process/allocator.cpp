// glibc malloc settings for frame-sized buffers. The macOS allocator has no mallopt(); there this function is
// left empty (its large-block cache is the system's own business).
#include "app/process/allocator.h"

#include <malloc.h>

namespace
{
// Room for two or three of the largest frames (a 6144x3456 RGBA64 frame is 170 MB) before freed memory at the
// top of the heap goes back to the system.
constexpr int kTrimThreshold = 512 << 20;
} // namespace

void tuneAllocatorForFrames()
{
    // glibc caps the mmap threshold at 32 MiB, below a 4K frame, so fresh mappings are turned off instead. Every
    // thread allocates from the one main heap: per-thread arenas cannot hold a block above 64 MiB and would map
    // and unmap it each time. Measured with 24 commands alternating full size and maxSide 1920 on a 4096x2160
    // clip: 270k page faults and about 1 s before, 64k and about 0.6 s after, with a smaller peak footprint.
    mallopt(M_MMAP_MAX, 0);
    mallopt(M_TRIM_THRESHOLD, kTrimThreshold);
    mallopt(M_ARENA_MAX, 1);
}
