// Child processes on pipes of a chosen capacity, reaped with the kernel's accounting of what they used.
#pragma once

#include <string>
#include <sys/types.h>
#include <vector>

// One owned file descriptor.
class Fd
{
public:
    Fd() = default;
    explicit Fd(int fd) : fd_(fd) {}
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    Fd(Fd&& other) noexcept : fd_(other.release()) {}
    Fd& operator=(Fd&& other) noexcept;
    ~Fd() { reset(); }

    int get() const { return fd_; }
    int release();
    void reset(int fd = -1);

private:
    int fd_ = -1;
};

// A pipe; with capacity > 0 the kernel is asked for that capacity (F_SETPIPE_SZ), and a refusal throws.
struct Pipe {
    explicit Pipe(int capacity = 0);
    Fd read;
    Fd write;
};

// The capacity of the pipe fd belongs to, in bytes.
int pipeCapacity(int fd);

struct Finished {
    int status = 0;        // exit code, or 128 + signal
    double seconds = 0;    // wall time from the start to the reaping
    long peakRssKb = 0;    // the kernel's high-water mark of the process (and of descendants it reaped)
    double cpuSeconds = 0; // user + system
};

// A running child: argv[0] is a path. Its standard input and output are the given descriptors (-1: /dev/null);
// its standard error goes to /dev/null. Killed and reaped when it goes without having been waited for.
class ChildProcess
{
public:
    ChildProcess(const std::vector<std::string>& argv, int in, int out);
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;
    ~ChildProcess();

    pid_t pid() const { return pid_; }
    Finished wait();

private:
    pid_t pid_ = -1;
    double startedAt_ = 0;
};

// Runs argv to its end with no input and output; throws when it fails.
Finished runToEnd(const std::vector<std::string>& argv);

// A child spoken to over two pipes, as the editor speaks to the helper: commands in, reply lines and blocks out.
class Conversation
{
public:
    explicit Conversation(const std::vector<std::string>& argv);
    ~Conversation();

    void send(const std::string& text) const;
    int output() const { return out_.read.get(); }

private:
    Pipe in_;
    Pipe out_;
    ChildProcess child_;
};
