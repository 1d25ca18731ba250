// The processes of the machine as /proc shows them, and a test process that adopts the orphans of what it starts.
#include "tests/support/processtable.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QThread>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <sys/wait.h>
#include <unistd.h>
#ifdef __linux__
#include <sys/prctl.h>
#endif

namespace
{

// "pid (name) state ppid pgrp ...": the fields after the last parenthesis, which a name may hold itself.
bool readEntry(const QString& pid, ProcessEntry* entry)
{
    QFile stat("/proc/" + pid + "/stat");
    if (!stat.open(QIODevice::ReadOnly))
        return false;
    const QByteArray line = stat.readAll();
    // The +2 steps over the parenthesis and the space after it, so fields[0] is the state: "42 (a)
    // b) S 7 42 ..." gives "S", "7", "42". A process that ends between the open and the read
    // leaves no text, which splits into one empty field and fails the size check below.
    const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
    if (fields.size() < 3 || fields[0].isEmpty())
        return false;
    *entry = {pid_t(pid.toInt()), fields[0][0], pid_t(fields[1].toInt()), pid_t(fields[2].toInt())};
    return true;
}

// The condition is tested before the deadline, so it runs at least once even with a timeout of 0,
// and once more after the last sleep.
template <typename Condition> bool within(int timeoutMs, Condition condition)
{
    const QDeadlineTimer deadline(timeoutMs);
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
        QThread::msleep(10);
    }
    return true;
}

} // namespace

std::vector<ProcessEntry> processTable()
{
    std::vector<ProcessEntry> table;
    for (const QString& name : QDir("/proc").entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        ProcessEntry entry;
        // Folders such as /proc/sys fail the digit test. A process that ended since the folder was
        // listed fails readEntry and is left out.
        if (name.front().isDigit() && readEntry(name, &entry))
            table.push_back(entry);
    }
    return table;
}

QStringList aliveInGroup(pid_t group)
{
    QStringList alive;
    for (const ProcessEntry& entry : processTable())
        if (entry.group == group && entry.state != 'Z')
            alive << QString::number(entry.pid);
    return alive;
}

std::vector<pid_t> childrenOf(pid_t parent)
{
    std::vector<pid_t> children;
    for (const ProcessEntry& entry : processTable())
        if (entry.parent == parent)
            children.push_back(entry.pid);
    return children;
}

bool deadWithin(pid_t pid, int timeoutMs)
{
    return within(timeoutMs, [pid] {
        ProcessEntry entry;
        // A zombie counts as dead because its entry stays readable until its parent reaps it,
        // which may never happen.
        return !readEntry(QString::number(pid), &entry) || entry.state == 'Z';
    });
}

bool groupGoneWithin(pid_t group, int timeoutMs)
{
    return within(timeoutMs, [group] { return aliveInGroup(group).isEmpty(); });
}

Subreaper::Subreaper()
{
#ifdef __linux__
    ::prctl(PR_SET_CHILD_SUBREAPER, 1);
#endif
}

Subreaper::~Subreaper()
{
#ifdef __linux__
    ::prctl(PR_SET_CHILD_SUBREAPER, 0);
#endif
    // Subreaping is already off here, so processes orphaned by these kills go to another reaper
    // instead of becoming new children of the test.
    for (pid_t child : childrenOf(::getpid()))
        ::kill(child, SIGKILL);
    // WNOHANG keeps waitpid from blocking on a child still dying. childrenOf counts zombies, so
    // the wait ends only once all are reaped, or after five seconds.
    within(5000, [] {
        while (::waitpid(-1, nullptr, WNOHANG) > 0) {
        }
        return childrenOf(::getpid()).empty();
    });
}

std::vector<ProcessEntry> Subreaper::adopted(const std::vector<pid_t>& started) const
{
    std::vector<ProcessEntry> orphans;
    for (const ProcessEntry& entry : processTable())
        if (entry.parent == ::getpid() && std::find(started.begin(), started.end(), entry.pid) == started.end())
            orphans.push_back(entry);
    return orphans;
}
