// The export's lifeline watcher: kills the encoder's process group when this program has gone, SIGKILL included.
#pragma once

#include <sys/types.h>

// A pipe whose write end only this program holds for good (it is closed on exec), so that its read end sees
// the end of input exactly when the program has gone, whichever way it went, SIGKILL included.
class Lifeline
{
public:
    Lifeline();
    Lifeline(const Lifeline&) = delete;
    Lifeline& operator=(const Lifeline&) = delete;
    ~Lifeline();

    int readEnd = -1; // both -1 when no pipe could be made
    int writeEnd = -1;
};

// A child of this program, in a session of its own so that no signal meant for the caller's group reaches it,
// holding the lifeline's read end. It reads one line, the encoder's process group, which the encoder's child
// writes into the lifeline before it runs ffmpeg, so the group is known before ffmpeg can start anything; then
// it waits for the lifeline to end and kills that group. Started before the encoder, so that no moment exists
// where the encoder runs and nothing would kill it. It is no part of the encoder's group and no child of
// ffmpeg. While this program lives it never acts: the program stands it down (SIGKILL, then reaps it) once the
// run is over, after ChildJob has killed the group itself.
class LifelineWatcher
{
public:
    LifelineWatcher();
    LifelineWatcher(const LifelineWatcher&) = delete;
    LifelineWatcher& operator=(const LifelineWatcher&) = delete;
    // Stands the watcher down and reaps it, then closes the lifeline.
    ~LifelineWatcher();

    // Where the encoder's child writes its group: the lifeline's write end, or -1 when there is no watcher.
    int groupEnd() const { return pid > 0 ? lifeline.writeEnd : -1; }

private:
    Lifeline lifeline;
    pid_t pid = -1;
};

// Writes the line the watcher reads: the calling process's id, when it leads its own process group. Only
// async-signal-safe calls: the encoder's child calls it between fork and exec.
void announceGroup(int fd);
