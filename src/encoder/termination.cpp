// The end of an export that the editor cancels, or a person interrupts, by a signal.
#include "encoder/termination.h"

#include "encoder/runending.h"

#include <atomic>

#include <signal.h>

namespace
{

constexpr int kTerminationSignals[] = {SIGTERM, SIGINT, SIGHUP};

// What a SIGINT does now. Changed by the main thread and by the handler alike in one step each, so that a
// SIGINT is either taken up by the film's end or ends the run itself, never lost between the two.
enum Interrupt : int { kEndsAtOnce, kFinishesTheFilm, kFilmFinishing };
std::atomic<int> interrupt{kEndsAtOnce};
static_assert(std::atomic<int>::is_always_lock_free, "changed in a signal handler");

// The main thread may be anywhere, inside one of QProcess's blocking waits or an SDK call, and the handler may
// run on any thread: nothing is unwound, and only async-signal-safe calls are made.
void onTerminationSignal(int signal)
{
    int underWay = kFinishesTheFilm;
    if (signal == SIGINT && interrupt.compare_exchange_strong(underWay, kFilmFinishing))
        return;
    endRunNow(signal);
}

} // namespace

void endRunOnTerminationSignals()
{
    struct sigaction action = {};
    action.sa_handler = onTerminationSignal;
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

FilmOnInterrupt::FilmOnInterrupt()
{
    interrupt.store(kFinishesTheFilm);
}

FilmOnInterrupt::~FilmOnInterrupt()
{
    if (interrupt.exchange(kEndsAtOnce) == kFilmFinishing)
        endRunNow(SIGINT);
    awaitAnEndingUnderWay();
}

bool interruptRequested()
{
    return interrupt.load() == kFilmFinishing;
}
