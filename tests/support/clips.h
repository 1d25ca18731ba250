// A temporary directory per test and clips made in it with `brawclip make`.
#pragma once

#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

class TestDir
{
public:
    TestDir();
    // An absolute path inside the directory (nothing is created).
    QString path(const QString& name) const;
    QString root() const { return dir_.path(); }

private:
    QTemporaryDir dir_;
};

// Writes a clip with `brawclip make <dir>/<name> <options...>` and returns its path; throws
// std::runtime_error with brawclip's standard error when it fails. Options as brawclip takes them, for
// example {"--size", "640x360", "--frames", "12", "--audio"}.
QString makeClip(const TestDir& dir, const QStringList& options = {}, const QString& name = "clip.braw");
// What `brawclip info` prints for a clip; throws std::runtime_error when it fails.
QJsonObject clipInfo(const QString& clipPath);
