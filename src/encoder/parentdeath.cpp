// The parent-death signal of Linux.
#include "encoder/parentdeath.h"

#include <signal.h>
#include <sys/prctl.h>

void dieWithParent()
{
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
}
