// The process's thread count from the "Threads:" line of /proc/self/status (Linux). On macOS this file is
// swapped for one that asks task_threads() of mach_task_self() (or proc_pidinfo's PROC_PIDTASKINFO).
#include "platform/livethreads.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

int liveThreads()
{
    std::FILE* status = std::fopen("/proc/self/status", "re");
    if (!status)
        return -1;
    int threads = -1;
    char line[256];
    while (std::fgets(line, sizeof line, status)) {
        if (std::strncmp(line, "Threads:", 8) == 0) {
            threads = std::atoi(line + 8);
            break;
        }
    }
    std::fclose(status);
    return threads;
}
