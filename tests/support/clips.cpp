// Temporary test directories and clips written by brawclip.
#include "tests/support/clips.h"

#include "tests/support/programs.h"

#include <QJsonDocument>

#include <stdexcept>

// Makes a throwaway directory for a test, which QTemporaryDir deletes along with the object, and
// runs brawclip to write clips into it and read their facts back. A path from makeClip() therefore
// stays good for as long as its TestDir lives.
TestDir::TestDir() : dir_(QDir::tempPath() + "/braw-e2e-XXXXXX")
{
    if (!dir_.isValid())
        throw std::runtime_error("cannot make a temporary directory");
}

QString TestDir::path(const QString& name) const
{
    return dir_.filePath(name);
}

QString makeClip(const TestDir& dir, const QStringList& options, const QString& name)
{
    const QString path = dir.path(name);
    const RunResult made = runProgram(brawclipPath(), QStringList{"make", path} + options);
    if (made.exitCode() != 0)
        throw std::runtime_error(("brawclip make failed: " + made.err).toStdString());
    return path;
}

QJsonObject clipInfo(const QString& clipPath)
{
    const RunResult shown = runProgram(brawclipPath(), {"info", clipPath});
    // Parsing before the exit check is harmless: empty or broken output gives a null document,
    // which fails isObject() below.
    const QJsonDocument doc = QJsonDocument::fromJson(shown.out);
    if (shown.exitCode() != 0 || !doc.isObject())
        throw std::runtime_error(("brawclip info failed: " + shown.err).toStdString());
    return doc.object();
}
