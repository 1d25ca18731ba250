// ChildJob: binds the encoder's whole process group to the run and kills it when the run ends.
#include "encoder/childjob.h"

#include <limits>

#include <signal.h>
#include <sys/types.h>
#include <unistd.h>

namespace
{

// Never 0 or 1: kill(0) and kill(-1) would reach our own group or every process we may signal. Nor a value no
// process id can hold: narrowed, it would name another group, or 0, 1 or -1.
bool killableGroup(int64_t group)
{
    return group >= 2 && group <= std::numeric_limits<pid_t>::max();
}

} // namespace

ChildJob::~ChildJob()
{
    if (killableGroup(pgid))
        ::kill(pid_t(-pgid), SIGKILL);
    pgid = 0;
}

bool ChildJob::attach(int64_t processId)
{
    pgid = processId;
    if (processId < 2 || int64_t(::getpgid(pid_t(processId))) != processId) {
        pgid = 0;
        return false;
    }
    return true;
}
