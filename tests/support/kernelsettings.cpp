// Settings of the running kernel that decide what some tests can show, read from /proc/sys.
#include "tests/support/kernelsettings.h"

#include <QFile>

bool kernelProtectsLinks()
{
    QFile setting("/proc/sys/fs/protected_symlinks");
    return setting.open(QIODevice::ReadOnly) && setting.readAll().trimmed() != "0";
}
