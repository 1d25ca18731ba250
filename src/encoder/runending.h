// The children an export starts, known at every moment to the one ending that reaps them all.
#pragma once

#include <signal.h>
#include <sys/types.h>

enum class RunChild { Encoder, Watcher };

// Brackets one fork on the calling thread, from before the fork until the child's id is published: every signal
// is held back on this thread meanwhile, and an ending on another thread waits for the id, so that no moment
// exists where a child lives and the ending could not find it. A start once the run is ending forks nothing and
// waits for the program to end instead.
class ChildBirth
{
public:
    ChildBirth();
    ~ChildBirth();
    ChildBirth(const ChildBirth&) = delete;
    ChildBirth& operator=(const ChildBirth&) = delete;

    // The new child's id, for the ending; nothing for an id below 2 (no child was made).
    void publish(RunChild kind, pid_t pid);
};

// In the new child between fork and exec (async-signal-safe): the termination signals back to their default
// actions, with any that reached it for the caller's process group before it left that group dropped (one the
// program was started to ignore stays ignored), and the signal mask the caller had before the fork.
void restoreSignalsInChild();

// The main thread letting a child go that it has reaped, or is about to kill and reap: true when the child was
// still its own; false when an ending has taken it, which then reaps it and ends the program.
bool claimChild(RunChild kind, pid_t pid);

// Ends the run where it stands: SIGKILL to the encoder and its process group and to the watcher, each reaped
// within a bound, then the program ends by signal, writing nothing. Only async-signal-safe calls; from a
// termination handler or the main thread. A second caller waits for the first one's end.
[[noreturn]] void endRunNow(int signal);

// On the main thread, before the run lets go of a child or ends any other way: once an ending is under way on
// another thread, waits for it to end the program.
void awaitAnEndingUnderWay();
