// The end of an export that the editor cancels by ending the program with a signal.
#include "termination.h"

#include "childjob.h"

#include <signal.h>
#include <unistd.h>

namespace
{

constexpr int kTerminationSignals[] = {SIGTERM, SIGINT, SIGHUP};

// Only async-signal-safe calls. The main thread may be anywhere, inside one of QProcess's blocking waits or
// an SDK call, so nothing is unwound: the group is killed and the process ends where it stands. ffmpeg's
// output stays as far as it got; nothing of the program's is written.
void endRun(int signal)
{
    killAttachedGroup();
    ::_exit(128 + signal);
}

} // namespace

void endRunOnTerminationSignals()
{
    struct sigaction action = {};
    action.sa_handler = endRun;
    sigemptyset(&action.sa_mask);
    // A second signal while the first is handled waits; the first one's status stands.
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
