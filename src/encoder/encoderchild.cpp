// How the encoder's child process is set up before ffmpeg runs in it.
#include "encoder/encoderchild.h"

#include "encoder/parentdeath.h"
#include "encoder/runending.h"
#include "platform/pipecapacity.h"

#include <unistd.h>

namespace
{

constexpr int kFinishMs = 30000;
// ffmpeg reads a pipe in reads of at most its capacity; the default 64 KiB makes a 4K frame (66 MB) cost
// about a thousand wake-ups on each side. 1 MiB is what an ordinary user may ask for on Linux by default.
constexpr int kWantedPipeCapacity = 1 << 20;

} // namespace

EncoderProcess::~EncoderProcess()
{
    // QProcess's own destructor does the same, with a warning on standard error, which in this mode
    // belongs to ffmpeg and the failure line only.
    if (state() != QProcess::NotRunning) {
        kill();
        waitForFinished(kFinishMs);
    }
    // Reaped by now, by QProcess or by an ending under way, which then ends the program.
    if (startedPid >= 2 && !claimChild(RunChild::Encoder, startedPid))
        awaitAnEndingUnderWay();
}

void EncoderProcess::startEncoder(const QString& program, const QStringList& arguments)
{
    ChildBirth birth;
    start(program, arguments, QIODevice::ReadWrite);
    startedPid = pid_t(processId());
    birth.publish(RunChild::Encoder, startedPid);
}

// How the encoder dies with this program when the program cannot kill its group itself (SIGKILL): the kernel's
// parent-death signal ends ffmpeg, and the lifeline watcher ends ffmpeg's whole group. The watcher learns the
// group from the child itself, before exec, so even a program killed right after the fork leaves nothing that
// ffmpeg could have started.
void prepareEncoderChild(EncoderProcess& process)
{
    const int fallback = pipeCapacityLimit();
    const pid_t parent = ::getpid();
    const int groupEnd = process.watcher.groupEnd();
// setUnixProcessParameters came with Qt 6.6, its CreateNewSession flag with 6.7; before that the modifier
// starts the session itself.
#if QT_VERSION >= QT_VERSION_CHECK(6, 7, 0)
    process.setUnixProcessParameters(QProcess::UnixProcessFlag::CreateNewSession);
#endif
    // Runs in the child between fork and exec, after its standard channels are in place: only
    // async-signal-safe calls, nothing that allocates.
    process.setChildProcessModifier([fallback, parent, groupEnd] {
#if QT_VERSION < QT_VERSION_CHECK(6, 7, 0)
        ::setsid();
#endif
        widenPipe(STDIN_FILENO, kWantedPipeCapacity, fallback);
        dieWithParent();
        // A program that died before the death signal was set up would never send it.
        if (::getppid() != parent)
            ::_exit(127);
        announceGroup(groupEnd);
        restoreSignalsInChild();
    });
}
