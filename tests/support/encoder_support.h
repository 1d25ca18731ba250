// Encoder-mode runs for the end-to-end tests: a copy of the installation with a scripted "ffmpeg" beside
// brawhelper, and checks on the processes a run leaves behind.
#pragma once

#include "tests/support/clips.h"
#include "tests/support/programs.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <sys/types.h>

// The bytes one rgba64le frame of width x height takes in the pipe.
inline qint64 rawFrameBytes(int width, int height)
{
    return qint64(width) * height * 8;
}

class ScriptedEncoder
{
public:
    ScriptedEncoder();

    // Writes bin/ffmpeg as a /bin/sh script with this body; "$DIR" in it is the test directory.
    void script(const QString& body, bool executable = true);
    // Runs the copied brawhelper with "--ffmpeg", the settings and ffmpeg's arguments.
    RunResult run(const QStringList& ffmpegArgs, const ChildEnv& env = {}, int timeoutMs = 120000,
                  const QString& settings = QStringLiteral("camera"));

    QString path(const QString& name) const { return dir.path(name); }
    QByteArray readFile(const QString& name) const;
    // The process id a script wrote into a file of the test directory; -1 when there is none.
    pid_t pidIn(const QString& name) const;

    TestDir dir;
    InstallationCopy installation;
};

// True once the process has gone (or is a zombie nobody reaped yet), waiting at most timeoutMs.
bool processGone(pid_t pid, int timeoutMs = 10000);

// Runs a program from the search path (ffprobe) and returns its standard output; empty when it fails.
QByteArray runTool(const QString& name, const QStringList& arguments);
