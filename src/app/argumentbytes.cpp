// Command-line arguments that reach the SDK, the file system and ffmpeg as the bytes they were given as.
#include "app/argumentbytes.h"

#include "app/messages.h"
#include "app/runmodes.h"

#include <QFile>

#include <algorithm>
#include <stdexcept>

void requireArgumentsAsTyped(const QStringList& arguments, int argc, char** argv)
{
    const RunMode& mode = chooseRunMode(firstArgument(arguments));
    qsizetype read = std::min(arguments.size(), qsizetype(argc));
    if (mode.readArguments > 0)
        read = std::min(read, qsizetype(mode.readArguments));
    // QFile::encodeName is how a path reaches the file system and how QProcess hands ffmpeg its arguments; a
    // clip path goes to the SDK as the same characters.
    for (qsizetype i = 1; i < read; ++i)
        if (QFile::encodeName(arguments.at(i)) != QByteArray(argv[i]))
            throw std::runtime_error(QString::fromLatin1(kArgumentNotUtf8).arg(i).toStdString());
}
