// Pipe capacities through fcntl and /proc (Linux).
#include "platform/pipecapacity.h"

#include <fcntl.h>

#include <cstdio>

int pipeCapacityLimit()
{
    std::FILE* limit = std::fopen("/proc/sys/fs/pipe-max-size", "re");
    if (!limit)
        return 0;
    int bytes = 0;
    // Text that is no number answers 0, like a file that cannot be opened.
    if (std::fscanf(limit, "%d", &bytes) != 1)
        bytes = 0;
    std::fclose(limit);
    return bytes;
}

void widenPipe(int fd, int wanted, int fallback)
{
    // A refused resize leaves the capacity as it was; the second result is dropped, so the caller
    // is not told.
    if (::fcntl(fd, F_SETPIPE_SZ, wanted) < 0 && fallback > 0)
        ::fcntl(fd, F_SETPIPE_SZ, fallback);
}
