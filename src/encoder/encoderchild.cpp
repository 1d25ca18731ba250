// How the encoder's child process is set up before ffmpeg runs in it.
#include "encoderchild.h"

#include <QFile>

#include <cerrno>

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>
#ifdef __linux__
#include <sys/prctl.h>
#include <sys/syscall.h>
#endif

namespace
{

constexpr int kFinishMs = 30000;
// ffmpeg reads a pipe in reads of at most its capacity; the default 64 KiB makes a 4K frame (66 MB) cost
// about a thousand wake-ups on each side. 1 MiB is what an ordinary user may ask for on Linux by default.
constexpr int kWantedPipeCapacity = 1 << 20;

// What an unprivileged process may set: /proc/sys/fs/pipe-max-size, or 0 when it cannot be read.
int pipeCapacityLimit()
{
    QFile limit(QStringLiteral("/proc/sys/fs/pipe-max-size"));
    if (!limit.open(QIODevice::ReadOnly))
        return 0;
    return limit.readAll().trimmed().toInt();
}

// Everything but keep is closed, so that the watcher holds no end of ffmpeg's pipes nor of Qt's own pipe that
// reports a failed exec, which would otherwise stay open for as long as it waits.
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

// Waits in this process for the lifeline on fd to end, then kills the group; for when no shell can be run.
[[noreturn]] void watchInThisProcess(int fd)
{
    char byte;
    for (;;) {
        const ssize_t got = ::read(fd, &byte, 1);
        if (got == 0)
            break;
        if (got < 0 && errno != EINTR)
            ::_exit(0); // nothing to watch: leave the group alone
    }
    ::kill(0, SIGKILL);
    ::_exit(0);
}

// The watcher's whole work, as the system shell does it: read its standard input, the lifeline, to the end (this
// program never writes to it), then kill its own group. A fixed script with an empty environment, so nothing
// from outside reaches the shell.
constexpr char kShell[] = "/bin/sh";
constexpr char kWatchScript[] = "read -r line; kill -s KILL 0";

// In the child before exec: a process of its own, in the child's new group, that waits for the lifeline to
// end and then kills the whole group, itself included. That reaches whatever ffmpeg has started as well, which
// no per-process death signal does. In a normal run ChildJob kills the group, the watcher with it, first.
// The watcher runs the shell rather than go on as a fork of this program: a fork shares every page of the
// program's memory, frame buffers included, and keeps its own copy of each page the program writes to after,
// which for an export is about two frames more for as long as it runs, taken page fault by page fault.
void startLifelineWatcher(int readEnd)
{
    if (readEnd < 0 || ::fork() != 0)
        return; // the child that becomes ffmpeg, also when no watcher could be started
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

EncoderProcess::~EncoderProcess()
{
    // QProcess's own destructor does the same, with a warning on standard error, which in this mode
    // belongs to ffmpeg and the failure line only.
    if (state() != QProcess::NotRunning) {
        kill();
        waitForFinished(kFinishMs);
    }
}

// How the encoder dies with this program when the program cannot kill its group itself (SIGKILL): on Linux the
// kernel sends ffmpeg SIGKILL when the thread that started it ends (PR_SET_PDEATHSIG; QProcess starts it from
// the main thread, which lives as long as the process), and the lifeline watcher kills the rest of ffmpeg's
// group. macOS has no death signal: there the watcher alone does it (it needs only POSIX calls; a kqueue
// EVFILT_PROC/NOTE_EXIT on this program's process id in the watcher would serve as well as the pipe).
void prepareEncoderChild(EncoderProcess& process)
{
    const int wanted = kWantedPipeCapacity;
    const int fallback = pipeCapacityLimit();
    const pid_t parent = ::getpid();
    const int lifeline = process.lifeline.readEnd;
// setUnixProcessParameters came with Qt 6.6, its CreateNewSession flag with 6.7; before that the modifier
// starts the session itself.
#if QT_VERSION >= QT_VERSION_CHECK(6, 7, 0)
    process.setUnixProcessParameters(QProcess::UnixProcessFlag::CreateNewSession);
#endif
    // Runs in the child between fork and exec, after its standard channels are in place: only
    // async-signal-safe calls, nothing that allocates.
    process.setChildProcessModifier([wanted, fallback, parent, lifeline] {
#if QT_VERSION < QT_VERSION_CHECK(6, 7, 0)
        ::setsid();
#endif
#ifdef F_SETPIPE_SZ
        if (::fcntl(STDIN_FILENO, F_SETPIPE_SZ, wanted) < 0 && fallback > 0)
            ::fcntl(STDIN_FILENO, F_SETPIPE_SZ, fallback);
#endif
#ifdef __linux__
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
#endif
        // A program that died before the death signal was set up would never send it.
        if (::getppid() != parent)
            ::_exit(127);
        startLifelineWatcher(lifeline);
    });
}
