// ChildJob: binds the encoder's whole process group to the run and kills it when the run ends.
#include "childjob.h"

#include "reaping.h"

#include <atomic>
#include <limits>

#include <signal.h>
#include <sys/types.h>
#include <unistd.h>

namespace
{

constexpr int kReapMs = 5000;
// In attachedGroup once a termination signal has taken the group: the program is ending.
constexpr pid_t kEnding = -1;

// The group of the attached guard, for a termination signal that ends the run before the guard goes; 0 when
// none. Written on the main thread, read in the signal handler.
std::atomic<pid_t> attachedGroup{0};
static_assert(std::atomic<pid_t>::is_always_lock_free, "read in a signal handler");

// Never 0 or 1: kill(0) and kill(-1) would reach our own group or every process we may signal. Nor a value no
// process id can hold: narrowed, it would name another group, or 0, 1 or -1.
bool killableGroup(int64_t group)
{
    return group >= 2 && group <= std::numeric_limits<pid_t>::max();
}

// The termination handler runs on whichever thread the signal reached; the main thread waits here for it to
// end the program rather than end it another way.
[[noreturn]] void awaitTheEnd()
{
    for (;;)
        ::pause();
}

} // namespace

ChildJob::~ChildJob()
{
    if (killableGroup(pgid)) {
        ::kill(pid_t(-pgid), SIGKILL);
        pid_t attached = pid_t(pgid);
        if (!attachedGroup.compare_exchange_strong(attached, 0) && attached == kEnding)
            awaitTheEnd();
    }
    pgid = 0;
}

bool ChildJob::attach(int64_t processId)
{
    pgid = processId;
    if (processId < 2 || int64_t(::getpgid(pid_t(processId))) != processId) {
        pgid = 0;
        return false;
    }
    pid_t none = 0;
    if (killableGroup(pgid) && !attachedGroup.compare_exchange_strong(none, pid_t(pgid)) && none == kEnding) {
        ::kill(pid_t(-pgid), SIGKILL);
        reapWithin(pid_t(pgid), kReapMs);
        awaitTheEnd();
    }
    return true;
}

bool endAttachedGroup()
{
    const pid_t group = attachedGroup.exchange(kEnding);
    if (group < 2)
        return false;
    ::kill(-group, SIGKILL);
    reapWithin(group, kReapMs);
    return true;
}
