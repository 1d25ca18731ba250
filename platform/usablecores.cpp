// The usable cores from the affinity mask (Linux: sched_getaffinity). A platform without affinity masks counts
// the cores that are online instead: on macOS sysctlbyname("hw.activecpu"), which this file is swapped for there.
#include "platform/usablecores.h"

#include <sched.h>

#include <algorithm>
#include <thread>

unsigned usableCores()
{
    cpu_set_t usable;
    CPU_ZERO(&usable);
    if (sched_getaffinity(0, sizeof usable, &usable) == 0)
        return unsigned(std::max(1, CPU_COUNT(&usable)));
    return std::max(1u, std::thread::hardware_concurrency());
}
