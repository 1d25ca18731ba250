// The number of threads the process has now, as the kernel counts them against a process limit.
#pragma once

// -1 where the platform does not say. Linux reads the "Threads:" line of /proc/self/status; on macOS the same
// count is task_threads() of mach_task_self() (or proc_pidinfo's PROC_PIDTASKINFO, pti_threadnum).
int liveThreads();
