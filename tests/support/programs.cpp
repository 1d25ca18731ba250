// Runs of the built programs and copies of the build tree's installation.
#include "tests/support/programs.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <stdexcept>

// Finds the built programs by fixed paths under the compiled-in build folder, runs them once to
// their end, and lays out copies of the installation. Paths all start from buildDir, and copies
// use the same relative SDK path as the build tree. A run goes through one ChildProcess: input,
// end of input, exit, then both outputs.
QString buildDir()
{
    return QStringLiteral(BRAW_BUILD_DIR);
}
QString brawhelperPath()
{
    return buildDir() + "/bin/brawhelper";
}
QString brawclipPath()
{
    return buildDir() + "/bin/brawclip";
}

namespace
{

const char kSdkRelative[] = "/runtime/mac-braw-sdk/Mac/Libraries";
const char kFrameworkBinary[] = "/BlackmagicRawAPI.framework/BlackmagicRawAPI";

void copyFile(const QString& from, const QString& to)
{
    QDir().mkpath(QFileInfo(to).absolutePath());
    // QFile::copy refuses to overwrite, so a file left from an earlier copy has to go first.
    QFile::remove(to);
    if (!QFile::copy(from, to))
        throw std::runtime_error(("cannot copy " + from + " to " + to).toStdString());
}

} // namespace

QString sdkLibraryPath()
{
    return buildDir() + kSdkRelative + kFrameworkBinary;
}

QList<QByteArray> RunResult::lines() const
{
    QList<QByteArray> all = out.split('\n');
    // "a\nb\n" splits into "a", "b" and an empty rest, which is dropped. Empty output splits into
    // one empty item, so it gives no lines at all.
    if (!all.isEmpty() && all.last().isEmpty())
        all.removeLast();
    return all;
}

RunResult runProgram(const QString& program, const QStringList& arguments, const RunOptions& options)
{
    ChildProcess child(program, arguments, options.env, options.workDir);
    if (!options.input.isEmpty())
        child.write(options.input, options.timeoutMs);
    if (options.closeInput)
        child.closeInput();
    RunResult result;
    result.exit = child.finish(options.timeoutMs);
    result.out = child.takeBuffered();
    result.err = child.errorOutput();
    return result;
}

RunResult runHelper(const QStringList& arguments, const RunOptions& options)
{
    return runProgram(brawhelperPath(), arguments, options);
}

InstallationCopy copyInstallation(const QString& root, bool withRuntime)
{
    InstallationCopy copy;
    copy.root = root;
    copy.binDir = root + "/bin";
    copy.brawhelper = copy.binDir + "/brawhelper";
    copy.sdkDir = root + kSdkRelative;
    copyFile(brawhelperPath(), copy.brawhelper);
    QFile::setPermissions(copy.brawhelper, QFile::permissions(brawhelperPath()));
    const QDir libs(buildDir() + "/lib");
    // Links to files are listed too, and each is copied as a full file under the link's own name.
    for (const QFileInfo& lib : libs.entryInfoList(QDir::Files))
        copyFile(lib.absoluteFilePath(), root + "/lib/" + lib.fileName());
    // sdkDir is set either way, but without the runtime the folder itself is not created.
    if (withRuntime)
        copyFile(sdkLibraryPath(), copy.sdkDir + kFrameworkBinary);
    return copy;
}
