// Raising the capacity of a standard output pipe.
#include "app/output/outputpipe.h"

#include "platform/pipecapacity.h"

#include <sys/stat.h>
#include <unistd.h>

namespace
{
// The default ceiling of /proc/sys/fs/pipe-max-size, so an unprivileged process gets it.
constexpr int kPipeCapacity = 1 << 20;
} // namespace

void widenOutputPipe()
{
    struct stat st;
    if (fstat(STDOUT_FILENO, &st) == 0 && S_ISFIFO(st.st_mode))
        widenPipe(STDOUT_FILENO, kPipeCapacity, 0);
}
