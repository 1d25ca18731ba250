// How many cores this process may run on: the number that sizes every pool of worker threads.
#pragma once

// The cores of the process's affinity mask, which a cpuset, a container or taskset can make fewer than the
// machine has; at least 1. Thread-safe; asks the system on every call, so a mask changed at run time counts.
unsigned usableCores();
