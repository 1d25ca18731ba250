// A program run as a real child process with pipes, for end-to-end tests; every wait has a bound.
#pragma once

#include <QByteArray>
#include <QMap>
#include <QString>
#include <QStringList>

#include "tests/support/printers.h"

#include <optional>
#include <sys/types.h>

// Extra environment for a child. A null QString() value removes the variable; QString("") sets it empty.
// The test process's own TALVERO_* and BRAW_STANDIN_* variables are never passed on, so runs are hermetic.
using ChildEnv = QMap<QString, QString>;

// How a finished child ended.
struct ChildExit {
    int exitCode = -1;     // the exit status when the child exited normally, else -1
    int signal = 0;        // the signal that ended it, else 0
    bool timedOut = false; // the bound passed; the child was killed then
    bool exited() const { return signal == 0 && !timedOut; }
};

class ChildProcess
{
public:
    // Starts program with arguments; throws std::runtime_error, with the reason, when it cannot be started (a
    // system out of processes for the moment is tried again over some 0.6 s first). The child runs in its own process
    // group, which the destructor kills if it is still there.
    ChildProcess(const QString& program, const QStringList& arguments, const ChildEnv& env = {},
                 const QString& workDir = {});
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    pid_t pid() const { return pid_; }
    // Our end of the child's standard output pipe, for checks on the pipe itself (its capacity, say).
    int outputFd() const { return outFd_; }

    // Writes all bytes to the child's standard input, collecting its output meanwhile so that neither side
    // blocks the other. False when the child closed its input or the bound passed.
    bool write(const QByteArray& bytes, int timeoutMs = 30000);
    void closeInput();
    // Closes our end of the child's standard output, as a reader that went away does: its writes fail from now.
    void closeOutput();

    // The next line of standard output without its "\n"; nullopt at end of output or when the bound passes.
    std::optional<QByteArray> readLine(int timeoutMs = 30000);
    // Exactly n bytes of standard output; nullopt when fewer arrived within the bound (they stay buffered).
    std::optional<QByteArray> readExactly(qsizetype n, int timeoutMs = 30000);
    // True when the child's standard output has ended (it is then drained into the buffer).
    bool outputEnded(int timeoutMs = 30000);
    // Whatever standard output has delivered so far and nobody has read.
    QByteArray takeBuffered();

    // Waits for the child to end, collecting the rest of its output; kills it when the bound passes.
    ChildExit finish(int timeoutMs = 60000);
    // Everything the child wrote to standard error so far.
    QByteArray errorOutput() const;

private:
    // Reads what is available from standard output into the buffer, waiting at most timeoutMs for it.
    bool pump(int timeoutMs);

    pid_t pid_ = -1;
    int inFd_ = -1;
    int outFd_ = -1;
    int errFd_ = -1; // an unlinked temporary file: standard error never blocks the child
    bool outEnded_ = false;
    std::optional<ChildExit> exit_;
    QByteArray out_;
};
