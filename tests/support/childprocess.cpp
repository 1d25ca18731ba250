// The child process of the end-to-end tests: posix_spawn, poll-bounded pipe reads and writes, reaping.
#include "tests/support/childprocess.h"

#include <QProcessEnvironment>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <stdexcept>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace
{

using Clock = std::chrono::steady_clock;

// Runs a program with its input and output on pipes and its standard error in an unlinked file.
// The constructor spawns it in its own process group with a filtered environment. Every read goes
// through pump(), which appends to the out_ buffer; readLine, readExactly and takeBuffered then
// take bytes from the front of it. finish() keeps draining while it waits, stores the exit in
// exit_ and so tells the destructor that nothing is left to kill.
int msLeft(Clock::time_point deadline)
{
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    // Stops at 0 because poll takes a negative timeout as waiting without limit.
    return left < 0 ? 0 : int(left);
}

Clock::time_point after(int ms)
{
    return Clock::now() + std::chrono::milliseconds(ms);
}

bool hermeticDrop(const QString& name)
{
    return name.startsWith(QLatin1String("TALVERO_")) || name.startsWith(QLatin1String("BRAW_STANDIN_"));
}

std::vector<QByteArray> environmentFor(const ChildEnv& extra)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Inherited settings go first and the test's own are applied afterwards, so a test can still
    // set a variable with one of these prefixes.
    for (const QString& name : env.keys())
        if (hermeticDrop(name))
            env.remove(name);
    for (auto it = extra.begin(); it != extra.end(); ++it) {
        // A null value removes the variable; an empty but non-null one sets it to an empty string.
        if (it.value().isNull())
            env.remove(it.key());
        else
            env.insert(it.key(), it.value());
    }
    std::vector<QByteArray> entries;
    for (const QString& entry : env.toStringList())
        entries.push_back(entry.toLocal8Bit());
    return entries;
}

// posix_spawn, tried again a few times while the system has no process to spare for the moment (EAGAIN: the
// machine's process or thread limit reached by everything else running). Any other failure is final.
int spawnWhenThereIsRoom(pid_t* pid, const char* path, const posix_spawn_file_actions_t* actions,
                         const posix_spawnattr_t* attributes, char* const argv[], char* const envp[])
{
    // The pause doubles after each refusal: 20, 40, 80, 160 and 320 ms, so six tries spend at most
    // about 620 ms sleeping.
    int pauseMs = 20;
    for (int tries = 1;; ++tries, pauseMs *= 2) {
        const int rc = posix_spawn(pid, path, actions, attributes, argv, envp);
        if (rc != EAGAIN || tries == 6)
            return rc;
        std::this_thread::sleep_for(std::chrono::milliseconds(pauseMs));
    }
}

void ignoreSigpipeOnce()
{
    // A child that closes its input early must fail our write, not end the test process.
    static const bool done = [] {
        std::signal(SIGPIPE, SIG_IGN);
        return true;
    }();
    (void)done;
}

void closeFd(int& fd)
{
    if (fd >= 0)
        ::close(fd);
    // Marking it closed makes a second call harmless; otherwise it could close an unrelated
    // descriptor that had been given the same number.
    fd = -1;
}

} // namespace

ChildProcess::ChildProcess(const QString& program, const QStringList& arguments, const ChildEnv& env,
                           const QString& workDir)
{
    ignoreSigpipeOnce();
    int in[2] = {-1, -1}, out[2] = {-1, -1};
    const auto giveUp = [&](const char* what) {
        // Saved first, because the close calls below may overwrite errno.
        const int error = errno;
        for (int* fd : {&in[0], &in[1], &out[0], &out[1]})
            closeFd(*fd);
        throw std::runtime_error(std::string(what) + ": " + std::strerror(error));
    };
    // Close-on-exec keeps these ends out of every spawned program; the child gets only the dup2
    // copies, which do not carry the flag. A stray copy of a write end would hold back end of
    // file.
    if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0)
        giveUp("cannot make the child's pipes");
    char errTemplate[] = "/tmp/childerr-XXXXXX";
    errFd_ = mkostemp(errTemplate, O_CLOEXEC);
    if (errFd_ < 0)
        giveUp("cannot make a file for standard error");
    // The file lives on through its open descriptor and vanishes with the last one, so no clean-up
    // is needed. Unlike a pipe, it cannot fill up and block a child whose errors nobody reads.
    unlink(errTemplate);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_adddup2(&actions, errFd_, 2);
    const QByteArray dir = workDir.toLocal8Bit();
    if (!workDir.isEmpty())
        posix_spawn_file_actions_addchdir_np(&actions, dir.constData());
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGDEF);
    // Group 0 means a new group numbered as the child's pid, which lets kill(-pid_) reach the
    // processes it starts in that group as well.
    posix_spawnattr_setpgroup(&attributes, 0);
    // The termination signals too: a test run started in the background (SIGINT ignored) or under nohup starts
    // its programs as an editor does, with these at their defaults.
    sigset_t defaults;
    sigemptyset(&defaults);
    // Ignored signals stay ignored across exec, so the SIGPIPE setting made for this process would
    // otherwise pass to the child.
    for (int signal : {SIGPIPE, SIGINT, SIGTERM, SIGHUP})
        sigaddset(&defaults, signal);
    posix_spawnattr_setsigdefault(&attributes, &defaults);

    const QByteArray path = program.toLocal8Bit();
    std::vector<QByteArray> argBytes{path};
    for (const QString& a : arguments)
        argBytes.push_back(a.toLocal8Bit());
    // The pointers refer into argBytes, so that list must be complete before they are taken and
    // must outlive the spawn. The same holds for envBytes.
    std::vector<char*> argv;
    for (QByteArray& a : argBytes)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<QByteArray> envBytes = environmentFor(env);
    std::vector<char*> envp;
    for (QByteArray& e : envBytes)
        envp.push_back(e.data());
    envp.push_back(nullptr);

    const int rc = spawnWhenThereIsRoom(&pid_, path.constData(), &actions, &attributes, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    ::close(in[0]);
    ::close(out[1]);
    // The parent's copies of the child's ends are closed by now; holding out[1] open would keep
    // end of file from ever arriving on outFd_.
    inFd_ = in[1];
    outFd_ = out[0];
    // A constructor that throws gets no destructor call, so the descriptors are closed by hand.
    // posix_spawn returns its error number, hence rc and not errno.
    if (rc != 0) {
        pid_ = -1;
        closeFd(inFd_);
        closeFd(outFd_);
        closeFd(errFd_);
        throw std::runtime_error("cannot start " + path.toStdString() + ": " + std::strerror(rc));
    }
}

ChildProcess::~ChildProcess()
{
    closeFd(inFd_);
    // A child not yet collected by finish() is killed with its group and then waited for, so it
    // does not remain as a zombie.
    if (!exit_ && pid_ > 0) {
        ::kill(-pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
    }
    closeFd(outFd_);
    closeFd(errFd_);
}

// Does at most one poll and one read, and returns true only when bytes arrived. False may mean a
// timeout, an interruption or the end; outEnded_ tells the last apart.
bool ChildProcess::pump(int timeoutMs)
{
    if (outEnded_)
        return false;
    pollfd p{outFd_, POLLIN, 0};
    const int ready = ::poll(&p, 1, timeoutMs);
    if (ready <= 0)
        return false;
    char chunk[1 << 16];
    const ssize_t n = ::read(outFd_, chunk, sizeof chunk);
    if (n > 0) {
        out_.append(chunk, n);
        return true;
    }
    if (n == 0 || errno != EINTR)
        outEnded_ = true;
    return false;
}

bool ChildProcess::write(const QByteArray& bytes, int timeoutMs)
{
    const auto deadline = after(timeoutMs);
    qsizetype done = 0;
    while (done < bytes.size()) {
        if (inFd_ < 0)
            return false;
        // poll skips a negative descriptor, so output that has ended no longer wakes the loop.
        pollfd p[2] = {{inFd_, POLLOUT, 0}, {outEnded_ ? -1 : outFd_, POLLIN, 0}};
        if (::poll(p, 2, msLeft(deadline)) <= 0)
            return false;
        // Tests for any event, not just POLLIN: a hang-up must also reach pump(), which reads the
        // end of file and sets outEnded_.
        if (p[1].revents)
            pump(0);
        if (p[0].revents & (POLLERR | POLLHUP))
            return false;
        if (p[0].revents & POLLOUT) {
            const ssize_t n = ::write(inFd_, bytes.constData() + done, size_t(bytes.size() - done));
            if (n < 0 && errno != EINTR && errno != EAGAIN)
                return false;
            if (n > 0)
                done += n;
        }
    }
    return true;
}

void ChildProcess::closeInput()
{
    closeFd(inFd_);
}

void ChildProcess::closeOutput()
{
    closeFd(outFd_);
    // Makes pump() return before it touches the closed descriptor. Bytes already in out_ can still
    // be read.
    outEnded_ = true;
}

std::optional<QByteArray> ChildProcess::readLine(int timeoutMs)
{
    const auto deadline = after(timeoutMs);
    for (;;) {
        // The buffer is searched before the time or the end is checked, so a complete line is
        // returned even with a timeout of 0. An unfinished last line stays in out_.
        const qsizetype end = out_.indexOf('\n');
        if (end >= 0) {
            QByteArray line = out_.left(end);
            out_.remove(0, end + 1);
            return line;
        }
        if (outEnded_ || msLeft(deadline) == 0)
            return std::nullopt;
        pump(msLeft(deadline));
    }
}

std::optional<QByteArray> ChildProcess::readExactly(qsizetype n, int timeoutMs)
{
    const auto deadline = after(timeoutMs);
    while (out_.size() < n) {
        // Giving up takes nothing: the bytes that did arrive remain buffered for the next call.
        if (outEnded_ || msLeft(deadline) == 0)
            return std::nullopt;
        pump(msLeft(deadline));
    }
    QByteArray block = out_.left(n);
    out_.remove(0, n);
    return block;
}

bool ChildProcess::outputEnded(int timeoutMs)
{
    const auto deadline = after(timeoutMs);
    while (!outEnded_ && msLeft(deadline) > 0)
        pump(msLeft(deadline));
    return outEnded_;
}

QByteArray ChildProcess::takeBuffered()
{
    QByteArray all;
    all.swap(out_);
    return all;
}

ChildExit ChildProcess::finish(int timeoutMs)
{
    // The pid is free for reuse once reaped, so a repeated call must answer from the stored result
    // and not wait again.
    if (exit_)
        return *exit_;
    const auto deadline = after(timeoutMs);
    ChildExit result;
    int status = 0;
    // Output is collected while waiting, so a child blocked on a full pipe can still end.
    for (;;) {
        const pid_t done = ::waitpid(pid_, &status, WNOHANG);
        if (done == pid_)
            break;
        if (msLeft(deadline) == 0) {
            ::kill(-pid_, SIGKILL);
            ::waitpid(pid_, &status, 0);
            result.timedOut = true;
            break;
        }
        // While output is open, pump() itself waits up to 2 ms. Once it has ended, pump() returns
        // at once and the sleep keeps this loop from spinning.
        if (!pump(outEnded_ ? 0 : 2))
            std::this_thread::sleep_for(std::chrono::milliseconds(outEnded_ ? 2 : 0));
    }
    // After a timeout the SIGKILL was sent from here, so it is not reported as the child's own
    // signal.
    if (!result.timedOut) {
        if (WIFEXITED(status))
            result.exitCode = WEXITSTATUS(status);
        else if (WIFSIGNALED(status))
            result.signal = WTERMSIG(status);
    }
    // Everything the child wrote is in the pipe now; a grandchild holding the pipe open is not waited for.
    while (pump(0)) {
    }
    exit_ = result;
    return result;
}

QByteArray ChildProcess::errorOutput() const
{
    QByteArray all;
    char chunk[1 << 16];
    off_t offset = 0;
    for (;;) {
        // The child writes through the same open file and so shares its offset. pread leaves that
        // offset alone, where a seek and read would move the place of the child's next write.
        const ssize_t n = ::pread(errFd_, chunk, sizeof chunk, offset);
        if (n <= 0)
            break;
        all.append(chunk, n);
        offset += n;
    }
    return all;
}
