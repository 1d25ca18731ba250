// The number of threads the process has now, as the kernel counts them against a process limit.
#pragma once

// -1 where the system does not say.
int liveThreads();
