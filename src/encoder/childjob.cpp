// ChildJob: binds the encoder's whole process group to the run and kills it when the run ends.
#include "childjob.h"

#include <signal.h>
#include <sys/types.h>
#include <unistd.h>

ChildJob::~ChildJob()
{
    // Never 0 or 1: kill(0) and kill(-1) would reach our own group or every process we may signal.
    if (pgid >= 2)
        ::kill(-pid_t(pgid), SIGKILL);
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
