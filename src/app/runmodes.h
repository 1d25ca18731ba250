// The five run modes and how the first argument chooses one.
#pragma once

#include <QStringList>

#include <optional>

class Session;

// A mode runs with the whole argument list (program path first) and the process's one Session, which it
// creates once its argument check has passed and destroys before it returns the exit status. A failure leaves
// by an exception; the caller destroys the Session then.
using RunModeFunction = int (*)(const QStringList& arguments, std::optional<Session>& session);

struct RunMode {
    const char* flag; // the first argument that selects it; null for the clip path of the interactive mode
    RunModeFunction run;
    int readArguments; // entries of the argument list the mode reads, program path included; 0: all of them
};

int runTrimMode(const QStringList& arguments, std::optional<Session>& session);
int runEncoderMode(const QStringList& arguments, std::optional<Session>& session);
int runProbeMode(const QStringList& arguments, std::optional<Session>& session);
int runGyroMode(const QStringList& arguments, std::optional<Session>& session);
int runInteractiveMode(const QStringList& arguments, std::optional<Session>& session);

inline constexpr RunMode kRunModes[] = {
    {"--trim", runTrimMode, 5},       // trim source destination seconds: {"trimmed": destination}
    {"--ffmpeg", runEncoderMode, 0},  // settings and ffmpeg arguments: frames piped into ffmpeg
    {"--probe", runProbeMode, 4},     // clip [settings]: the clip description with the gyroscope summary
    {"--gyro", runGyroMode, 4},       // clip [settings]: the clip description with every gyroscope sample
    {nullptr, runInteractiveMode, 3}, // clip [settings]: the description, then frames on request
};

// The first argument after the program's path, or an empty string; compared exactly, case and all.
QString firstArgument(const QStringList& arguments);
const RunMode& chooseRunMode(const QString& first);
