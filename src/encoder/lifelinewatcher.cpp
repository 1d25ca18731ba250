// The export's lifeline watcher: kills the encoder's process group when this program has gone, SIGKILL included.
#include "encoder/lifelinewatcher.h"

#include "encoder/reaping.h"
#include "encoder/runending.h"

#include <cerrno>

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>
#ifdef __linux__
#include <sys/syscall.h>
#endif

namespace
{

constexpr int kStandDownMs = 5000;

// Everything but keep is closed, so that the watcher holds no end of the program's own pipes (standard output
// above all, whose reader would otherwise wait for the watcher) nor the lifeline's write end.
void closeAllBut(int keep)
{
#ifdef SYS_close_range
    if ((keep == 0 || ::syscall(SYS_close_range, 0u, unsigned(keep - 1), 0u) == 0) &&
        ::syscall(SYS_close_range, unsigned(keep + 1), ~0u, 0u) == 0)
        return;
#endif
    struct rlimit limit = {};
    const rlim_t last =
        ::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY ? limit.rlim_cur : 65536;
    for (rlim_t fd = 0; fd < last; ++fd)
        if (int(fd) != keep)
            ::close(int(fd));
}

// The group on the first line of fd, or 0 when the lifeline ends before a whole number does.
pid_t readGroup(int fd)
{
    long group = 0;
    for (;;) {
        char c;
        const ssize_t got = ::read(fd, &c, 1);
        if (got < 0 && errno == EINTR)
            continue;
        if (got != 1)
            return 0;
        if (c == '\n')
            return group >= 2 ? pid_t(group) : 0;
        if (c < '0' || c > '9' || group > 100000000)
            return 0;
        group = group * 10 + (c - '0');
    }
    return 0;
}

// The watcher's work in this process, for when no shell can be run.
[[noreturn]] void watchInThisProcess(int fd)
{
    const pid_t group = readGroup(fd);
    if (group < 2)
        ::_exit(0);
    char byte;
    for (;;) {
        const ssize_t got = ::read(fd, &byte, 1);
        if (got == 0)
            break;
        if (got < 0 && errno != EINTR)
            ::_exit(0); // nothing to watch: leave the group alone
    }
    ::kill(-group, SIGKILL);
    ::_exit(0);
}

// The watcher's whole work, as the system shell does it: read the group from its standard input, the lifeline,
// then read on to the end (nothing more is written), then kill the group. A fixed script with an empty
// environment, so nothing from outside reaches the shell. It runs the shell rather than go on as a fork of this
// program: a fork shares every page of the program's memory and keeps its own copy of each page the program
// writes to after, which for an export is about two frames more for as long as it runs.
constexpr char kShell[] = "/bin/sh";
constexpr char kWatchScript[] = "read -r group || exit 0; case $group in ''|*[!0-9]*|0|1) exit 0;; esac; "
                                "read -r rest; kill -s KILL -- \"-$group\"";

// In the watcher between fork and exec: only async-signal-safe calls. Once it leads a session of its own, a
// signal that reached it earlier for the caller's group is dropped: it was meant for the program.
[[noreturn]] void becomeWatcher(int readEnd)
{
    ::setsid();
    restoreSignalsInChild();
    if (readEnd != STDIN_FILENO && ::dup2(readEnd, STDIN_FILENO) == STDIN_FILENO)
        readEnd = STDIN_FILENO; // a duplicate does not close on exec
    closeAllBut(readEnd);
    if (readEnd == STDIN_FILENO) {
        // execve does not write to its arguments; the casts only meet its old signature.
        char* const argv[] = {const_cast<char*>("sh"), const_cast<char*>("-c"), const_cast<char*>(kWatchScript),
                              nullptr};
        char* const noEnvironment[] = {nullptr};
        ::execve(kShell, argv, noEnvironment);
    }
    watchInThisProcess(readEnd);
}

// Starts the watcher on readEnd; its process id, or -1 when none could be started.
pid_t startWatcher(int readEnd)
{
    ChildBirth birth;
    const pid_t pid = ::fork();
    if (pid == 0)
        becomeWatcher(readEnd);
    birth.publish(RunChild::Watcher, pid);
    return pid;
}

// Async-signal-safe; a number as decimal digits and a line break into out, which holds at least 24 bytes.
size_t groupLine(pid_t pid, char* out)
{
    char digits[20];
    size_t count = 0;
    for (unsigned long value = (unsigned long)pid; value > 0 || count == 0; value /= 10)
        digits[count++] = char('0' + value % 10);
    for (size_t i = 0; i < count; ++i)
        out[i] = digits[count - 1 - i];
    out[count] = '\n';
    return count + 1;
}

} // namespace

Lifeline::Lifeline()
{
    int fds[2];
    if (::pipe(fds) != 0)
        return;
    // No other thread starts a process meanwhile; the descriptors never reach ffmpeg.
    ::fcntl(fds[0], F_SETFD, FD_CLOEXEC);
    ::fcntl(fds[1], F_SETFD, FD_CLOEXEC);
    readEnd = fds[0];
    writeEnd = fds[1];
}

Lifeline::~Lifeline()
{
    if (readEnd >= 0)
        ::close(readEnd);
    if (writeEnd >= 0)
        ::close(writeEnd);
}

LifelineWatcher::LifelineWatcher()
{
    // The read end stays open here too: the encoder's child then never writes into a pipe with no reader,
    // whose signal would end it before it runs ffmpeg.
    if (lifeline.readEnd >= 0)
        pid = startWatcher(lifeline.readEnd);
}

LifelineWatcher::~LifelineWatcher()
{
    if (pid <= 0)
        return;
    // Once an ending has taken the watcher, it reaps it and ends the program.
    if (!claimChild(RunChild::Watcher, pid))
        awaitAnEndingUnderWay();
    ::kill(pid, SIGKILL);
    reapWithin(pid, kStandDownMs);
}

void announceGroup(int fd)
{
    const pid_t self = ::getpid();
    if (fd < 0 || self < 2 || ::getpgrp() != self)
        return;
    char line[24];
    const size_t size = groupLine(self, line);
    while (::write(fd, line, size) < 0 && errno == EINTR) {
    }
}
