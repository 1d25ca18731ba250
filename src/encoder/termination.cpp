// The end of an export that the editor cancels by ending the program with a signal.
#include "termination.h"

#include "childjob.h"
#include "lifelinewatcher.h"

#include <atomic>

#include <pthread.h>
#include <signal.h>
#include <unistd.h>

namespace
{

constexpr int kTerminationSignals[] = {SIGTERM, SIGINT, SIGHUP};

std::atomic<bool> ending{false};
static_assert(std::atomic<bool>::is_always_lock_free, "read in a signal handler");

// The signal's default action, now: the caller sees the program ended by it, as it would have without a
// handler. It is blocked while its handler runs, so it is raised first and then let through.
[[noreturn]] void endBySignal(int signal)
{
    struct sigaction byDefault = {};
    byDefault.sa_handler = SIG_DFL;
    sigemptyset(&byDefault.sa_mask);
    ::sigaction(signal, &byDefault, nullptr);
    ::raise(signal);
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, signal);
    ::pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
    ::_exit(128 + signal); // not reached
}

// Only async-signal-safe calls. The main thread may be anywhere, inside one of QProcess's blocking waits or
// an SDK call, so nothing is unwound: the group is killed, this program's children are reaped, and the process
// ends where it stands. ffmpeg's output stays as far as it got; nothing of the program's is written.
void endRun(int signal)
{
    // A second signal on another thread while the first is handled waits; the first one's ending stands.
    if (ending.exchange(true)) {
        for (;;)
            ::pause();
    }
    // Between ffmpeg's start and ChildJob's attach no group is held here; the watcher, which has learnt the
    // group from ffmpeg's child, is then left to kill it once this program has gone.
    if (endAttachedGroup())
        standDownWatcher();
    endBySignal(signal);
}

} // namespace

void endRunOnTerminationSignals()
{
    struct sigaction action = {};
    action.sa_handler = endRun;
    sigemptyset(&action.sa_mask);
    for (int signal : kTerminationSignals)
        sigaddset(&action.sa_mask, signal);
    for (int signal : kTerminationSignals) {
        // A signal the program was started to ignore (nohup, a background job) stays ignored, for ffmpeg too.
        struct sigaction inherited = {};
        if (::sigaction(signal, nullptr, &inherited) == 0 && inherited.sa_handler == SIG_IGN)
            continue;
        ::sigaction(signal, &action, nullptr);
    }
}
