// Allocator settings for a process that handles frame-sized buffers one after another.
#pragma once

// Keeps large blocks in the heap instead of fresh mappings, so that the next frame's buffer reuses pages that
// are already mapped instead of faulting in and zeroing tens of megabytes again. Call before anything else.
void tuneAllocatorForFrames();
