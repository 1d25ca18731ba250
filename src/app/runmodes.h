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
    // For --help: the arguments after the flag, and what the mode does ("\n" between the lines of a summary
    // too long for one).
    const char* synopsis;
    const char* summary;
    int readArguments; // entries of the argument list the mode reads, program path included; 0: all of them
};

int runTrimMode(const QStringList& arguments, std::optional<Session>& session);
int runEncoderMode(const QStringList& arguments, std::optional<Session>& session);
int runProbeMode(const QStringList& arguments, std::optional<Session>& session);
int runGyroMode(const QStringList& arguments, std::optional<Session>& session);
int runInteractiveMode(const QStringList& arguments, std::optional<Session>& session);

// In the order --help lists them; the interactive mode, which takes any other first argument, comes last.
inline constexpr RunMode kRunModes[] = {
    {"--probe", runProbeMode, "CLIP [SETTINGS]", "the clip description, one JSON line", 4},
    {"--gyro", runGyroMode, "CLIP [SETTINGS]", "the description with every gyroscope sample", 4},
    {"--trim", runTrimMode, "SOURCE DEST SECONDS",
     "the first SECONDS (at most 4) of SOURCE written to DEST;\nreplies {\"trimmed\":\"DEST\"}", 5},
    {"--ffmpeg", runEncoderMode, "SETTINGS FFMPEG-ARGS...",
     "runs the ffmpeg beside this program with the clip after -i\nreplaced by decoded frames on a pipe", 0},
    {nullptr, runInteractiveMode, "CLIP [SETTINGS]", "interactive: the description, then one reply per command",
     3},
};

// The first argument after the program's path, or an empty string; compared exactly, case and all.
QString firstArgument(const QStringList& arguments);
const RunMode& chooseRunMode(const QString& first);
