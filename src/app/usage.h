// The two answers the program gives before it looks at any clip: its version and its usage.
#pragma once

#include <QString>

#include <optional>

// "brawhelper <version> (Qt <version it runs on>)": one line.
QString versionLine();
// The whole answer to --version: that line, then the copyright, the licence and the absence of warranty.
QString versionText();
// How each run mode is called, the settings string and the interactive commands, ending in "\n".
QString usageText();
// When the first argument is exactly "--version" or "--help", writes that answer to standard output and
// returns the exit status 0 (throws OutputLost when standard output does not take it); for any other first
// argument nothing happens and the run mode chooses.
std::optional<int> answerVersionOrHelp(const QString& first);
