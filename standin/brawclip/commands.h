// The brawclip subcommands, what they share: exit statuses, error output and the parsing of a command's options.
#pragma once

#include <QCommandLineParser>
#include <QString>
#include <QStringList>

#include <optional>

namespace brawclip
{

// Exit statuses: 0 done; kFailed for a bad option, unreadable input or a write that failed; kRefused for a clip
// that the stand-in would not open as described (nothing is written then).
constexpr int kFailed = 1;
constexpr int kRefused = 2;

// Each takes the arguments after its name and returns the exit status.
int runMake(const QStringList& args);
int runInfo(const QStringList& args);

// Print "brawclip: <message>" on standard error and return kFailed or kRefused.
int fail(const QString& message);
int refuse(const QString& message);

// Adds -h, --help to parser.
QCommandLineOption addHelp(QCommandLineParser& parser);
// The parser's error without its closing full stop, so that a hint can follow.
QString parserError(const QCommandLineParser& parser);

// Parses a command's arguments with parser (its options and positional arguments already declared; a help
// option is added here). Empty when the command is to run; otherwise the exit status: 0 after printing the
// help asked for, kFailed after printing the parser's error. synopsis follows "brawclip <command>" in the
// help's usage line.
std::optional<int> parseCommand(QCommandLineParser& parser, const QString& command, const QString& synopsis,
                                const QStringList& args);

} // namespace brawclip
