// The children an export starts, known at every moment to the one ending that reaps them all.
#include "encoder/runending.h"

#include "encoder/reaping.h"

#include <atomic>
#include <ctime>

#include <pthread.h>
#include <unistd.h>

namespace
{

constexpr int kTerminationSignals[] = {SIGTERM, SIGINT, SIGHUP};
constexpr int kReapMs = 5000;
// A birth is a fork and a few assignments on the main thread; the bound only keeps a stuck one from
// holding the ending for ever.
constexpr long kBirthWaitMs = 10000;

std::atomic<bool> ending{false};
// Forks under way whose child's id is not published yet.
std::atomic<int> births{0};
// The run's children by kind; 0 when there is none, or once the main thread or the ending has taken it.
std::atomic<pid_t> children[2] = {{0}, {0}};
static_assert(std::atomic<pid_t>::is_always_lock_free && std::atomic<int>::is_always_lock_free,
              "read in a signal handler");

// The main thread's mask before the birth under way (births are the main thread's, one at a time); the child
// reads its copy before it runs its program.
sigset_t maskBeforeBirth;

std::atomic<pid_t>& slotOf(RunChild kind)
{
    return children[kind == RunChild::Encoder ? 0 : 1];
}

void sleepOneMs()
{
    const struct timespec step = {0, 1000000};
    ::nanosleep(&step, nullptr);
}

[[noreturn]] void awaitTheEnd()
{
    for (;;)
        ::pause();
}

void waitForBirths()
{
    for (long waited = 0; births.load() > 0 && waited < kBirthWaitMs; ++waited)
        sleepOneMs();
}

// The child and whatever it started in a process group it leads (before it leads one there is no group of
// that id: the id is the child's, which no one else may hold while it is unreaped), then the child itself.
void killWithItsGroup(pid_t child)
{
    if (child < 2)
        return;
    ::kill(-child, SIGKILL);
    ::kill(child, SIGKILL);
}

// The signal's default action, now: the caller sees the program ended by it, as it would have without a
// handler. It is held back on this thread until then, so it is raised first and then let through here.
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

} // namespace

ChildBirth::ChildBirth()
{
    sigset_t all;
    sigfillset(&all);
    ::pthread_sigmask(SIG_SETMASK, &all, &maskBeforeBirth);
    births.fetch_add(1);
    // The ending sets its flag before it looks at the births, and a birth counts itself before it looks at the
    // flag: either the ending waits for this child, or no child is made.
    if (ending.load()) {
        births.fetch_sub(1);
        awaitTheEnd();
    }
}

ChildBirth::~ChildBirth()
{
    births.fetch_sub(1);
    ::pthread_sigmask(SIG_SETMASK, &maskBeforeBirth, nullptr);
}

void ChildBirth::publish(RunChild kind, pid_t pid)
{
    if (pid >= 2)
        slotOf(kind).store(pid);
}

void restoreSignalsInChild()
{
    for (int signal : kTerminationSignals) {
        struct sigaction inherited = {};
        if (::sigaction(signal, nullptr, &inherited) != 0 || inherited.sa_handler == SIG_IGN)
            continue;
        // Ignoring a signal drops it where it is pending.
        struct sigaction action = {};
        sigemptyset(&action.sa_mask);
        action.sa_handler = SIG_IGN;
        ::sigaction(signal, &action, nullptr);
        action.sa_handler = SIG_DFL;
        ::sigaction(signal, &action, nullptr);
    }
    ::sigprocmask(SIG_SETMASK, &maskBeforeBirth, nullptr);
}

bool claimChild(RunChild kind, pid_t pid)
{
    pid_t expected = pid;
    return pid >= 2 && slotOf(kind).compare_exchange_strong(expected, 0);
}

void endRunNow(int signal)
{
    sigset_t termination;
    sigemptyset(&termination);
    for (int each : kTerminationSignals)
        sigaddset(&termination, each);
    ::pthread_sigmask(SIG_BLOCK, &termination, nullptr);
    if (ending.exchange(true))
        awaitTheEnd();
    waitForBirths();
    const pid_t encoder = slotOf(RunChild::Encoder).exchange(0);
    const pid_t watcher = slotOf(RunChild::Watcher).exchange(0);
    killWithItsGroup(encoder);
    killWithItsGroup(watcher);
    // Also when someone else reaped one first (the encoder's process object, say), which the reap sees at once.
    reapWithin(encoder, kReapMs);
    reapWithin(watcher, kReapMs);
    endBySignal(signal);
}

void awaitAnEndingUnderWay()
{
    if (ending.load())
        awaitTheEnd();
}
