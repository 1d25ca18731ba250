// The built programs as the tests run them: their paths, one-shot runs, and copies of the installation.
#pragma once

#include "tests/support/childprocess.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

QString buildDir();       // BRAW_BUILD_DIR
QString brawhelperPath(); // <build>/bin/brawhelper
QString brawclipPath();   // <build>/bin/brawclip
QString sdkLibraryPath(); // the stand-in SDK binary where brawhelper looks for it

struct RunResult {
    ChildExit exit;
    QByteArray out; // standard output, every byte
    QByteArray err; // standard error, every byte
    int exitCode() const { return exit.exitCode; }
    // Standard output split at "\n"; a last line without "\n" is kept, an empty rest is not.
    QList<QByteArray> lines() const;
};

struct RunOptions {
    ChildEnv env;           // see ChildEnv
    QByteArray input;       // written to standard input, which is then closed
    bool closeInput = true; // false leaves standard input open until the child ends (or the bound passes)
    int timeoutMs = 120000;
    QString workDir;
};

RunResult runProgram(const QString& program, const QStringList& arguments, const RunOptions& options = {});
// brawhelper from the build tree.
RunResult runHelper(const QStringList& arguments, const RunOptions& options = {});

// A copy of the installation under root (bin/brawhelper, lib/, and unless withRuntime is false the stand-in
// SDK in runtime/...), for tests that change what lies beside the program: a missing or broken SDK, a
// stand-in "ffmpeg". Returns the copied brawhelper's path; throws std::runtime_error when copying fails.
struct InstallationCopy {
    QString root;
    QString brawhelper; // <root>/bin/brawhelper
    QString binDir;     // <root>/bin: put an "ffmpeg" here
    QString sdkDir;     // <root>/runtime/mac-braw-sdk/Mac/Libraries
};
InstallationCopy copyInstallation(const QString& root, bool withRuntime = true);
