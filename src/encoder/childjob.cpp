// ChildJob: binds the encoder's whole process group to the run and kills it when the run ends.
#include "childjob.h"

#include <atomic>
#include <limits>

#include <signal.h>
#include <sys/types.h>
#include <unistd.h>

namespace
{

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

} // namespace

ChildJob::~ChildJob()
{
    if (killableGroup(pgid)) {
        ::kill(pid_t(-pgid), SIGKILL);
        pid_t attached = pid_t(pgid);
        attachedGroup.compare_exchange_strong(attached, 0);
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
    if (killableGroup(pgid))
        attachedGroup.store(pid_t(pgid));
    return true;
}

void killAttachedGroup()
{
    const pid_t group = attachedGroup.load();
    if (group >= 2)
        ::kill(-group, SIGKILL);
}
