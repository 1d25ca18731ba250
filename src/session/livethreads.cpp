// The process's thread count from /proc on Linux.
#include "livethreads.h"

#ifdef __linux__
#include <QFile>
#endif

// Takes the count from the first matching status line, or gives -1 when none can be read.
int liveThreads()
{
#ifdef __linux__
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    // Blank lines keep their newline, so an empty read means end or error; "Threads:\t12\n" yields
    // 12.
    for (QByteArray line; !(line = status.readLine()).isEmpty();)
        if (line.startsWith("Threads:"))
            return line.mid(8).trimmed().toInt();
    return -1;
#else
    return -1;
#endif
}
