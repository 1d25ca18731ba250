// Command-line arguments that reach the SDK, the file system and ffmpeg as the bytes they were given as.
#pragma once

#include <QStringList>

// Throws a runtime error ("Argument N is not valid UTF-8") when an argument that the mode chosen by the first
// argument reads would be passed on as other bytes than argv holds. arguments is QCoreApplication::arguments()
// of this argc and argv, which Qt 6 decodes as UTF-8 whatever the locale, so any byte that is not UTF-8 has
// become U+FFFD there: another name. Nothing is opened or started before the check.
void requireArgumentsAsTyped(const QStringList& arguments, int argc, char** argv);
