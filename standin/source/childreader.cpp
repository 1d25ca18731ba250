// posix_spawn with the child's standard output on a pipe.
#include "source/childreader.h"

#include "platform/pipecapacity.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

// Runs one child process and hands its standard output to the caller through a pipe. A successful
// start() leaves both the process id and the read end set, and reads then drain the pipe until
// finish() or stop() closes it and reaps the child. Both set the two members back to -1, which
// makes a later stop() from the destructor do nothing.
extern char** environ;

namespace standin
{

ChildReader::~ChildReader()
{
    stop();
}

bool ChildReader::start(const QString& program, const QStringList& arguments, QString* error)
{
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) {
        *error = QStringLiteral("cannot make a pipe: %1").arg(QString::fromLocal8Bit(std::strerror(errno)));
        return false;
    }
    std::vector<std::string> storage{program.toStdString()};
    for (const QString& a : arguments)
        storage.push_back(a.toStdString());
    // The pointers refer into storage, so they are taken only once it is complete: a later
    // push_back could move the strings.
    std::vector<char*> argv;
    for (std::string& a : storage)
        argv.push_back(a.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    // The duplicate on descriptor 1 does not inherit close-on-exec, so it alone survives into the
    // program.
    posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    const int failed = posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // While this process held a write end, read() would never report the end of the output.
    close(fds[1]);
    // posix_spawn returns its error number instead of setting errno.
    if (failed != 0) {
        close(fds[0]);
        pid_ = -1;
        *error = QStringLiteral("cannot start %1: %2").arg(program, QString::fromLocal8Bit(std::strerror(failed)));
        return false;
    }
    fd_ = fds[0];
    return true;
}

bool ChildReader::readExactly(void* buffer, size_t size, size_t* got)
{
    auto* out = static_cast<char*>(buffer);
    size_t done = 0;
    while (done < size && fd_ >= 0) {
        const ssize_t n = read(fd_, out + done, size - done);
        if (n > 0)
            done += size_t(n);
        else if (n == 0 || errno != EINTR)
            break;
    }
    if (got)
        *got = done;
    return done == size;
}

int ChildReader::finish()
{
    if (fd_ >= 0) {
        close(fd_);
        fd_ = -1;
    }
    if (pid_ < 0)
        return -1;
    int status = 0;
    while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
    pid_ = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

void ChildReader::interrupt()
{
    // The guard matters: kill() with -1 would signal every process we may signal.
    if (pid_ > 0)
        kill(pid_, SIGTERM);
}

void ChildReader::growPipe(int bytes)
{
    if (fd_ >= 0)
        widenPipe(fd_, bytes, 0);
}

void ChildReader::stop()
{
    if (fd_ >= 0) {
        close(fd_); // a child still writing now gets SIGPIPE or EPIPE
        fd_ = -1;
    }
    if (pid_ < 0)
        return;
    kill(pid_, SIGTERM);
    int status = 0;
    // 100 polls, 50 ms apart.
    for (int i = 0; i < 100; ++i) { // up to 5 s for a clean end
        if (waitpid(pid_, &status, WNOHANG) == pid_) {
            pid_ = -1;
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    kill(pid_, SIGKILL);
    while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
    pid_ = -1;
}

} // namespace standin
