// How much more of what a new thread needs the process may still take: threads, descriptors, address space.
#pragma once

#include <cstddef>

// How many more threads with stacks of stackBytes the process can have now, up to wanted: as many as could be
// started here, each given back (joined, and on Linux counted out by the kernel) before this returns. 0 when
// the count would not settle. Wanted, without a measure, where no process limit binds (root, or none set).
int roomForThreads(int wanted, size_t stackBytes);

// How many more descriptors the process may open now, counted up to upTo: as many as could be opened here, each
// closed again before this returns.
int freeDescriptors(int upTo);

// Whether a mapping of bytes still fits under the process's address-space limit now: one is made (reserved,
// never touched) and given back.
bool addressSpaceFree(size_t bytes);
