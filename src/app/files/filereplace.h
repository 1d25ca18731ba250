// Putting a whole file at a path or nothing at all, by the rules of a safe save.
#pragma once

#include "platform/destination.h"

#include <QByteArray>
#include <QString>

#include <optional>

// Where a save to path lands: path itself, or the file its symbolic links lead to (a link is kept and what it
// names is replaced), as far as the kernel lets this process follow them. Nothing when that is not a regular
// file nor free (a directory, a device, a pipe, a socket are never written into nor replaced), when the path
// holds a NUL, when the links go round in circles or lead through one the kernel will not follow, or when no
// folder holds the name.
std::optional<Destination> saveDestination(const QString& path);

// Writes contents to a new file in the destination's folder (without a name while it is written, where the
// system allows), checks every write, syncs it to the disk and puts it in the destination's place. An existing
// file the caller may not write is refused; a replaced one keeps its mode, and its owner and group where the
// caller may give them. Where the folder lets the caller write the file but not replace it (no write permission
// on the folder, or its sticky bit), the file is written in place. True only when all of that succeeded;
// otherwise nothing new is left in the folder and, but for a write in place that failed part way, the file is
// as it was.
bool replaceFile(const Destination& destination, const QByteArray& contents);
