// Putting a whole file at a path or nothing at all, by the rules of a safe save.
#pragma once

#include <QByteArray>
#include <QString>

// The file that a write to path lands in: path itself, or the file its symbolic links lead to (a link is kept
// and what it names is replaced). Empty when that is not a regular file nor free (a directory, a device, a
// pipe, a socket are never written into nor replaced), when the links go round in circles, or when path names
// no file at all.
QString replacementTarget(const QString& path);

// Writes contents to a new file in the target's folder (without a name while it is written, where the system
// allows), checks every write, syncs it to the disk and puts it in the target's place. An existing target the
// caller may not write is refused; a replaced one keeps its mode, and its owner and group where the caller may
// give them. Where the folder lets the caller write the target but not replace it (no write permission on the
// folder, or its sticky bit), the target is written in place. True only when all of that succeeded; otherwise
// nothing new is left in the folder and, but for a write in place that failed part way, the target is as it was.
bool replaceFile(const QString& path, const QByteArray& contents);
