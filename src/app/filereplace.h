// Putting a whole file at a path or nothing at all: written beside it, then renamed into place.
#pragma once

#include <QByteArray>
#include <QString>

// The file that a write to path lands in: path itself, or the file its symbolic links lead to (a link is kept
// and what it names is replaced). Empty when that is not a regular file nor free (a directory, a device, a
// pipe, a socket are never written into nor replaced), when the links go round in circles, or when path names
// no file at all.
QString replacementTarget(const QString& path);

// Writes contents to a hidden temporary file in the target's folder, checks every write, syncs it to the disk
// and renames it over the target. True only when all of that succeeded; otherwise the temporary file is gone
// and the target is as it was. An existing file's permission bits are carried over.
bool replaceFile(const QString& path, const QByteArray& contents);
