// Thread names through the two-argument pthread_setname_np of glibc; macOS has a one-argument
// pthread_setname_np(name) for the calling thread, which this file is swapped for there.
#include "platform/threadname.h"

#include <pthread.h>

#include <cstring>

void nameThisThread(const char* name)
{
    char kept[16] = {};
    std::strncpy(kept, name, sizeof kept - 1);
    pthread_setname_np(pthread_self(), kept);
}
