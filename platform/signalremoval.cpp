// Removal of the hidden files of replacements being written when SIGINT, SIGTERM or SIGHUP ends the process.
#include "platform/signalremoval.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <pthread.h>
#include <string>
#include <unistd.h>

namespace
{

// A path the handler may read only while the slot is armed: it is written while the slot is claimed, and the
// handler calls nothing but unlink(), raise() and lock-free atomic loads, which are safe in a handler.
struct Slot {
    enum : int { kFree, kClaimed, kArmed };
    std::atomic<int> state{kFree};
    char path[PATH_MAX];
};
static_assert(std::atomic<int>::is_always_lock_free, "the handler reads the slots' states");

// A program writes one clip at a time; a few more slots cover copies made side by side.
Slot gSlots[16];
std::atomic<bool> gInstalled{false};
constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP};

extern "C" void removeAndRaise(int signal)
{
    const int saved = errno;
    for (Slot& slot : gSlots) {
        // A slot is claimed only by a thread that holds these signals back, for the one call that makes its file:
        // a signal taken by another thread meanwhile waits for that call's end, so that the file it made is
        // removed too.
        int state;
        while ((state = slot.state.load(std::memory_order_acquire)) == Slot::kClaimed) {
        }
        if (state == Slot::kArmed)
            ::unlink(slot.path);
    }
    errno = saved;
    // SA_RESETHAND has restored the default action; the signal is held until the handler returns, then ends
    // the process as if no handler had been there.
    ::raise(signal);
}

// The watched signals held back in the calling thread for the life of the object.
class HeldSignals
{
public:
    HeldSignals()
    {
        sigset_t held;
        sigemptyset(&held);
        for (int signal : kSignals)
            sigaddset(&held, signal);
        pthread_sigmask(SIG_BLOCK, &held, &previous_);
    }
    ~HeldSignals() { pthread_sigmask(SIG_SETMASK, &previous_, nullptr); }
    HeldSignals(const HeldSignals&) = delete;
    HeldSignals& operator=(const HeldSignals&) = delete;

private:
    sigset_t previous_;
};

int claimSlot(const std::string& path)
{
    if (path.size() >= PATH_MAX)
        return -1;
    for (int i = 0; i < int(std::size(gSlots)); ++i) {
        int expected = Slot::kFree;
        if (gSlots[i].state.compare_exchange_strong(expected, Slot::kClaimed, std::memory_order_acquire)) {
            std::memcpy(gSlots[i].path, path.c_str(), path.size() + 1);
            return i;
        }
    }
    return -1;
}

} // namespace

void removeTemporaryFilesOnSignal()
{
    if (gInstalled.exchange(true))
        return;
    for (int signal : kSignals) {
        struct sigaction previous {
        };
        if (sigaction(signal, nullptr, &previous) != 0 || previous.sa_handler == SIG_IGN)
            continue; // started to ignore it (nohup, a background job): keep it so
        struct sigaction action {
        };
        action.sa_handler = removeAndRaise;
        sigemptyset(&action.sa_mask);
        for (int other : kSignals)
            sigaddset(&action.sa_mask, other);
        action.sa_flags = SA_RESETHAND;
        sigaction(signal, &action, nullptr);
    }
}

int SignalRemoval::create(const std::string& path, int flags, mode_t mode)
{
    return make(path, [&] { return ::open(path.c_str(), flags | O_CREAT | O_EXCL, mode); });
}

bool SignalRemoval::link(int fd, const std::string& path)
{
    const std::string self = "/proc/self/fd/" + std::to_string(fd);
    return make(path, [&] { return ::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, path.c_str(), AT_SYMLINK_FOLLOW); }) == 0;
}

int SignalRemoval::make(const std::string& path, const std::function<int()>& makePath)
{
    release();
    const bool watched = gInstalled.load();
    const HeldSignals held;
    // The slot is filled before the file exists and armed only once it does, so the handler never removes a
    // file of that name that another process made.
    const int slot = watched ? claimSlot(path) : -1;
    const int result = makePath();
    if (slot >= 0) {
        const int saved = errno;
        gSlots[slot].state.store(result >= 0 ? Slot::kArmed : Slot::kFree, std::memory_order_release);
        errno = saved;
    }
    slot_ = result >= 0 ? slot : -1;
    return result;
}

void SignalRemoval::release()
{
    if (slot_ >= 0)
        gSlots[slot_].state.store(Slot::kFree, std::memory_order_release);
    slot_ = -1;
}
