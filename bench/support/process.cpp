// Child processes on pipes of a chosen capacity, reaped with the kernel's accounting of what they used.
#include "bench/support/process.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <spawn.h>
#include <stdexcept>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>

// Starts programs with posix_spawn, wires their standard streams to pipes or /dev/null, and
// collects exit status, wall time, CPU time and peak memory when they are reaped. Fd closes what
// it owns, Pipe holds two of them, and ChildProcess borrows raw descriptors only while it spawns.
// Conversation joins two pipes to a child; runToEnd starts one without pipes and waits for it.
extern char** environ;

namespace
{

double now()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

struct FileActions {
    FileActions() { posix_spawn_file_actions_init(&actions); }
    ~FileActions() { posix_spawn_file_actions_destroy(&actions); }
    void channel(int fd, int target, int nullFlags)
    {
        // dup2 leaves the target without close-on-exec, so it survives the exec while the pipe's
        // own descriptors do not.
        if (fd >= 0)
            posix_spawn_file_actions_adddup2(&actions, fd, target);
        else
            posix_spawn_file_actions_addopen(&actions, target, "/dev/null", nullFlags, 0);
    }
    posix_spawn_file_actions_t actions;
};

} // namespace

Fd& Fd::operator=(Fd&& other) noexcept
{
    if (this != &other)
        reset(other.release());
    return *this;
}

int Fd::release()
{
    return std::exchange(fd_, -1);
}

void Fd::reset(int fd)
{
    if (fd_ >= 0)
        close(fd_);
    fd_ = fd;
}

Pipe::Pipe(int capacity)
{
    int fds[2];
    // Without O_CLOEXEC a child would inherit the write end of its own input and never see that
    // input end.
    if (pipe2(fds, O_CLOEXEC) != 0)
        throw std::runtime_error("pipe failed");
    read.reset(fds[0]);
    write.reset(fds[1]);
    // fcntl returns the capacity set, which the kernel may round up, or -1 on a refusal; when this
    // throws, the two Fd members close their ends.
    if (capacity > 0 && fcntl(fds[1], F_SETPIPE_SZ, capacity) < capacity)
        throw std::runtime_error("the kernel refused a pipe of " + std::to_string(capacity) + " bytes");
}

int pipeCapacity(int fd)
{
    return fcntl(fd, F_GETPIPE_SZ);
}

ChildProcess::ChildProcess(const std::vector<std::string>& argv, int in, int out)
{
    FileActions actions;
    actions.channel(in, STDIN_FILENO, O_RDONLY);
    actions.channel(out, STDOUT_FILENO, O_WRONLY);
    actions.channel(-1, STDERR_FILENO, O_WRONLY);
    std::vector<char*> args;
    for (const std::string& arg : argv)
        args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    // Taken before the spawn, so the wall time includes starting the program.
    startedAt_ = now();
    if (posix_spawn(&pid_, args[0], &actions.actions, nullptr, args.data(), environ) != 0)
        throw std::runtime_error("cannot start " + argv[0]);
}

ChildProcess::~ChildProcess()
{
    if (pid_ > 0) {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
}

Finished ChildProcess::wait()
{
    Finished finished;
    int status = 0;
    struct rusage usage {
    };
    pid_t reaped;
    while ((reaped = wait4(pid_, &status, 0, &usage)) < 0 && errno == EINTR) {
    }
    if (reaped != pid_)
        throw std::runtime_error("lost a child process");
    // Cleared once reaped, since the kernel may give the number to another process, which the
    // destructor would then kill.
    pid_ = -1;
    finished.seconds = now() - startedAt_;
    // A child killed by SIGKILL (9) reports 137.
    finished.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    finished.peakRssKb = usage.ru_maxrss;
    finished.cpuSeconds = double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                          double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    return finished;
}

Finished runToEnd(const std::vector<std::string>& argv)
{
    Finished finished = ChildProcess(argv, -1, -1).wait();
    if (finished.status != 0)
        throw std::runtime_error(argv[0] + " failed with status " + std::to_string(finished.status));
    return finished;
}

// The pipes are declared before child_, so they exist when it spawns and outlast it on
// destruction.
Conversation::Conversation(const std::vector<std::string>& argv) : child_(argv, in_.read.get(), out_.write.get())
{
    // The child holds its own ends now; with ours closed, its end of input and our end of output are seen.
    in_.read.reset();
    out_.write.reset();
}

Conversation::~Conversation()
{
    // The end of its input ends a helper's command loop; the destructor of child_ then kills what is left.
    in_.write.reset();
    out_.read.reset();
}

void Conversation::send(const std::string& text) const
{
    size_t done = 0;
    while (done < text.size()) {
        // A write may take only part of the text, so done advances by what was taken.
        const ssize_t n = ::write(in_.write.get(), text.data() + done, text.size() - done);
        if (n <= 0)
            throw std::runtime_error("the child does not take input");
        done += size_t(n);
    }
}
