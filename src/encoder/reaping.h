// Reaping a child process of this program within a bound, also from a signal handler.
#pragma once

#include <sys/types.h>

// Waits up to ms milliseconds for the child pid to end and reaps it. True once it is reaped, also when it was
// reaped before or is no child of ours (nothing is left to reap then). Async-signal-safe.
bool reapWithin(pid_t pid, int ms);
