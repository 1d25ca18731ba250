// Names for the threads of a pool, as debuggers, top -H and /proc/PID/task/TID/comm show them.
#pragma once

// Names the calling thread; at most 15 characters are kept. Does nothing where names cannot be set.
void nameThisThread(const char* name);
