// The brawclip subcommands: each takes the arguments after its name and returns the exit status.
#pragma once

#include <QStringList>

namespace brawclip
{

int runMake(const QStringList& args);
int runInfo(const QStringList& args);

// Prints "brawclip: <message>" on standard error and returns the failure status 1.
int fail(const QString& message);

} // namespace brawclip
