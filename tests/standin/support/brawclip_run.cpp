// Runs the built brawclip (or another program) as a process and collects what it printed.
#include "tests/standin/support/brawclip_run.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>

namespace brawcliptest
{

// Starts a program, waits for it within a bound and turns its exit and both output streams into an
// Outcome. The brawclip helper goes through run to finish, and the fixture's info builds on that
// to parse the printed JSON.
Outcome run(const QString& program, const QStringList& args)
{
    QProcess process;
    process.start(program, args);
    return finish(process, 60000);
}

Outcome finish(QProcess& process, int boundMs)
{
    Outcome result;
    if (!process.waitForFinished(boundMs)) {
        process.kill();
        // Waits again after the kill so that the process is gone before its QProcess is destroyed.
        // The outcome keeps status -1 and an empty out.
        process.waitForFinished(5000);
        result.err = "timed out";
        return result;
    }
    // An exit code means something only after a normal exit.
    result.status = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    result.out = QString::fromUtf8(process.readAllStandardOutput());
    result.err = QString::fromUtf8(process.readAllStandardError());
    return result;
}

Outcome brawclip(const QStringList& args)
{
    return run(BRAW_BUILD_DIR "/bin/brawclip", args);
}

QString BrawclipTest::file(const QString& name, const QByteArray& bytes) const
{
    QFile f(path(name));
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
    // The file is closed, and its bytes flushed, when f goes out of scope on return.
    return path(name);
}

QStringList BrawclipTest::entries() const
{
    return QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
}

QJsonObject BrawclipTest::info(const QString& clip) const
{
    const Outcome shown = brawclip({"info", clip});
    EXPECT_EQ(shown.status, 0) << shown.err.toStdString();
    return QJsonDocument::fromJson(shown.out.toUtf8()).object();
}

} // namespace brawcliptest
