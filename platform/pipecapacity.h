// The capacity of a pipe, which Linux lets a process raise (fcntl F_SETPIPE_SZ, up to the limit in
// /proc/sys/fs/pipe-max-size). macOS has no such call (its pipes size themselves, up to 64 KiB): there this
// file is swapped for one whose functions answer 0 and change nothing.
#pragma once

// The largest capacity an unprivileged process may ask for, or 0 where the system does not say.
int pipeCapacityLimit();

// Asks for wanted bytes of capacity on the pipe fd, and for fallback when that is refused (0: no second try).
// Only async-signal-safe calls: it also runs in a child between fork and exec.
void widenPipe(int fd, int wanted, int fallback);
