// The clip input's options that decide which of its frames ffmpeg reads, and when.
#include "encoder/inputtiming.h"

#include "encoder/durationtext.h"

#include <climits>

namespace
{

// Removes every occurrence of an option and its value from the clip's options.
void removeAll(QStringList& args, qsizetype& inputIndex, const QList<qsizetype>& positions)
{
    for (auto at = positions.crbegin(); at != positions.crend(); ++at) {
        args.remove(*at, 2);
        inputIndex -= 2;
    }
}

// ffmpeg reads the seek from the end against the file's length, which a pipe does not have. Without "-ss" and
// with a negative value, the bridge seeks itself and the sound input takes the option as it stands.
void takeSeekFromEnd(QStringList& args, qsizetype& inputIndex, const CommandFile& clip, bool hasSeek,
                     InputTiming& timing)
{
    const QList<qsizetype> at = optionPositions(args, clip, {"-sseof"});
    if (at.isEmpty() || at.last() + 1 >= clip.end)
        return;
    const QString value = args[at.last() + 1];
    const std::optional<int64_t> micro = durationMicroseconds(value);
    if (!hasSeek && (!micro || *micro >= 0))
        return;
    if (!hasSeek) {
        timing.fromEnd = double(*micro) / 1e6;
        timing.soundOptions << QStringLiteral("-sseof") << value;
    }
    removeAll(args, inputIndex, at);
}

// ffmpeg loops an input by seeking back to its start, which a pipe cannot do: the bridge sends the passes itself.
void takeLoop(QStringList& args, qsizetype& inputIndex, const CommandFile& clip, InputTiming& timing)
{
    const QList<qsizetype> at = optionPositions(args, clip, {"-stream_loop"});
    if (at.isEmpty() || at.last() + 1 >= clip.end)
        return;
    const QString value = args[at.last() + 1];
    bool whole = false;
    const qlonglong loops = value.toLongLong(&whole);
    if (!whole || loops < INT_MIN || loops > INT_MAX)
        return;
    timing.passes = loops < 0 ? 0 : loops + 1;
    timing.soundOptions << QStringLiteral("-stream_loop") << value;
    removeAll(args, inputIndex, at);
}

} // namespace

InputTiming takeInputTiming(QStringList& args, qsizetype& inputIndex, CommandFile clip, bool hasSeek)
{
    InputTiming timing;
    // Options the pipe acts on as the file would; the sound input takes them too, to stay in step with the picture.
    for (const char* option : {"-itsoffset", "-itsscale"})
        if (const QString* value = lastOption(args, clip, {option}))
            timing.soundOptions << QLatin1String(option) << *value;
    if (const QString* value = lastOption(args, clip, {"-itsoffset"}))
        if (const std::optional<int64_t> micro = durationMicroseconds(*value))
            timing.offset = double(*micro) / 1e6;
    const QList<qsizetype> accuracy = optionPositions(args, clip, {"-accurate_seek", "-noaccurate_seek"});
    if (!accuracy.isEmpty() && args[accuracy.last()] == QLatin1String("-noaccurate_seek")) {
        timing.accurateSeek = false;
        timing.soundOptions << QStringLiteral("-noaccurate_seek");
    }
    const qsizetype before = inputIndex;
    takeSeekFromEnd(args, inputIndex, clip, hasSeek, timing);
    clip.end -= before - inputIndex;
    takeLoop(args, inputIndex, clip, timing);
    return timing;
}
