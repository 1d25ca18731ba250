// Encoder-mode runs for the end-to-end tests: a copy of the installation with a scripted "ffmpeg" beside
// brawhelper, and checks on the processes a run leaves behind.
#include "tests/support/encoder_support.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QStandardPaths>
#include <QThread>

#include <stdexcept>

// Gives each test its own installation inside its temporary directory, where the encoder can be
// replaced freely. A test calls script() first, then run(), and afterwards looks at the files the
// script left through readFile() and pidIn(). A process id found that way goes to processGone(),
// which polls /proc until the process has ended.
ScriptedEncoder::ScriptedEncoder() : installation(copyInstallation(dir.path("install"))) {}

void ScriptedEncoder::script(const QString& body, bool executable)
{
    QFile file(installation.binDir + "/ffmpeg");
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw std::runtime_error("cannot write the stand-in ffmpeg");
    // The single quotes keep a directory path with spaces in one piece.
    QString text = "#!/bin/sh\nDIR='" + dir.root() + "'\n" + body + "\n";
    file.write(text.toUtf8());
    file.close();
    // These replace the previous permissions, so passing false yields an ffmpeg that exists but
    // cannot be executed, even after an earlier executable script.
    QFile::Permissions permissions = QFile::ReadOwner | QFile::WriteOwner;
    if (executable)
        permissions |= QFile::ExeOwner;
    file.setPermissions(permissions);
}

RunResult ScriptedEncoder::run(const QStringList& ffmpegArgs, const ChildEnv& env, int timeoutMs,
                               const QString& settings)
{
    RunOptions options;
    options.env = env;
    options.timeoutMs = timeoutMs;
    return runProgram(installation.brawhelper, QStringList{"--ffmpeg", settings} + ffmpegArgs, options);
}

QByteArray ScriptedEncoder::readFile(const QString& name) const
{
    QFile file(path(name));
    // A missing file reads as empty, which pidIn() then turns into -1 because no number parses.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

pid_t ScriptedEncoder::pidIn(const QString& name) const
{
    bool ok = false;
    const int pid = readFile(name).trimmed().toInt(&ok);
    return ok ? pid_t(pid) : -1;
}

namespace
{

bool goneNow(pid_t pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return true;
    // "pid (name) S ...": the state follows the last parenthesis.
    const QByteArray line = stat.readAll();
    // The name may itself hold parentheses or spaces, as in "12 (a) b) Z 1", so the search runs
    // from the end. A line without one counts as still running and is looked at again on the next
    // poll.
    const qsizetype close = line.lastIndexOf(')');
    return close >= 0 && line.mid(close + 2, 1) == "Z";
}

} // namespace

bool processGone(pid_t pid, int timeoutMs)
{
    // An unknown id (-1 from pidIn()) must not pass for a process that ended.
    if (pid < 2)
        return false;
    const QDeadlineTimer deadline(timeoutMs);
    // The state is checked before the deadline, so even a bound of 0 gets one look.
    while (!goneNow(pid)) {
        if (deadline.hasExpired())
            return false;
        QThread::msleep(20);
    }
    return true;
}

QByteArray runTool(const QString& name, const QStringList& arguments)
{
    const QString program = QStandardPaths::findExecutable(name);
    if (program.isEmpty())
        return {};
    const RunResult result = runProgram(program, arguments);
    return result.exitCode() == 0 ? result.out : QByteArray();
}
