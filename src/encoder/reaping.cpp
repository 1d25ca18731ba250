// Reaping a child process of this program within a bound, also from a signal handler.
#include "encoder/reaping.h"

#include <cerrno>
#include <ctime>

#include <sys/wait.h>

namespace
{
constexpr long kPollNs = 1000000; // a process sent SIGKILL is normally gone within the first step
} // namespace

bool reapWithin(pid_t pid, int ms)
{
    if (pid < 2)
        return true;
    for (long waited = 0;; waited += kPollNs / 1000000) {
        const pid_t done = ::waitpid(pid, nullptr, WNOHANG);
        if (done == pid || (done < 0 && errno == ECHILD))
            return true;
        if (done < 0 && errno != EINTR)
            return false;
        if (waited >= ms)
            return false;
        const struct timespec step = {0, kPollNs};
        ::nanosleep(&step, nullptr);
    }
}
