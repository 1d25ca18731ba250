// Runs the built brawclip (or another program) as a process and collects what it printed.
#pragma once

#include <QJsonObject>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace brawcliptest
{

struct Outcome {
    int status = -1; // the exit code; -1 when it was ended by a signal or timed out
    QString out, err;
};

// Runs program with args, waiting at most 60 s.
Outcome run(const QString& program, const QStringList& args);
// What a started process printed and how it ended, once it has ended within boundMs (else it is killed and the
// outcome says "timed out").
Outcome finish(QProcess& process, int boundMs);
Outcome brawclip(const QStringList& args);

// A test with its own directory for the clips and files it makes.
class BrawclipTest : public ::testing::Test
{
protected:
    QString path(const QString& name) const { return dir.filePath(name); }
    // Writes bytes into the file name of the directory and returns its path.
    QString file(const QString& name, const QByteArray& bytes) const;
    // Every entry of the directory, hidden ones too.
    QStringList entries() const;
    // What brawclip info prints for clip, which it must be able to read.
    QJsonObject info(const QString& clip) const;

    QTemporaryDir dir;
};

} // namespace brawcliptest
