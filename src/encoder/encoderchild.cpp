// How the encoder's child process is set up before ffmpeg runs in it.
#include "encoderchild.h"

#include <QFile>

#include <fcntl.h>
#include <unistd.h>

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

} // namespace

EncoderProcess::~EncoderProcess()
{
    // QProcess's own destructor does the same, with a warning on standard error, which in this mode
    // belongs to ffmpeg and the failure line only.
    if (state() != QProcess::NotRunning) {
        kill();
        waitForFinished(kFinishMs);
    }
}

void prepareEncoderChild(QProcess& process)
{
    const int wanted = kWantedPipeCapacity;
    const int fallback = pipeCapacityLimit();
// setUnixProcessParameters came with Qt 6.6, its CreateNewSession flag with 6.7; before that the modifier
// starts the session itself.
#if QT_VERSION >= QT_VERSION_CHECK(6, 7, 0)
    process.setUnixProcessParameters(QProcess::UnixProcessFlag::CreateNewSession);
#endif
    // Runs in the child between fork and exec, after its standard channels are in place: only
    // async-signal-safe calls, nothing that allocates.
    process.setChildProcessModifier([wanted, fallback] {
#if QT_VERSION < QT_VERSION_CHECK(6, 7, 0)
        ::setsid();
#endif
#ifdef F_SETPIPE_SZ
        if (::fcntl(STDIN_FILENO, F_SETPIPE_SZ, wanted) < 0 && fallback > 0)
            ::fcntl(STDIN_FILENO, F_SETPIPE_SZ, fallback);
#endif
    });
}
