// The encoder bridge's command analysis: where the clip is, which frames go out at which size, and the
// argument list rewritten so that ffmpeg reads raw video from its standard input.
#include "encoder/commandanalysis.h"

#include "encoder/commandlayout.h"
#include "encoder/commandnumbers.h"
#include "encoder/durationtext.h"
#include "encoder/encodermessages.h"
#include "encoder/filteroptions.h"
#include "encoder/frametiming.h"
#include "encoder/inputtiming.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>

namespace
{

constexpr double kSnapDistance = 0.0001;
// Keeps a seek that lies on a frame boundary on that frame when the product lands a hair above it.
constexpr double kSeekSlack = 0.00001;
constexpr int64_t kNoLimit = std::numeric_limits<int64_t>::max();

// The options that set a video stream's frame count, and those that set its filter chain.
const std::initializer_list<const char*> kFrameOptions = {"-frames:v", "-vframes", "-frames", "-frames:v:0"};

// The element after the first occurrence of option, or nothing when the option is absent. An option that
// stands last has no value to read: that is a broken command line, refused before ffmpeg sees it.
const QString* optionValue(const QStringList& args, const char* option)
{
    const qsizetype at = args.indexOf(QLatin1String(option));
    if (at < 0)
        return nullptr;
    if (at + 1 >= args.size())
        throw std::runtime_error(std::string(encodermessages::kMissingValue) + option);
    return &args[at + 1];
}

// A time's seconds, 0 when there is none. A text that is no time at all counts as 0 too: in a seek the bridge
// takes out it has been refused before the clip opened, and anywhere else ffmpeg receives it and refuses it.
double secondsOf(const QString* value)
{
    return value ? timeSeconds(*value).value_or(0) : 0;
}

// The clip's own options: those between the start (or the previous file) and its "-i".
CommandFile clipFile(const QStringList& args, qsizetype inputIndex)
{
    for (const CommandFile& file : commandFiles(args))
        if (file.input && file.end == inputIndex)
            return file;
    return {0, inputIndex, true};
}

// Takes every seek of the clip's input out of the list and returns the seconds of the last, which ffmpeg
// would have used. Another input's seek belongs to that input and stays.
double takeInputSeek(CommandAnalysis& analysis)
{
    const CommandFile file = clipFile(analysis.encoderArgs, analysis.inputIndex);
    QList<qsizetype> seeks;
    for (qsizetype i = file.begin; i < file.end; ++i)
        if (analysis.encoderArgs[i] == QLatin1String("-ss"))
            seeks.append(i);
    if (seeks.isEmpty())
        return 0;
    // "-ss -i clip": the seek would take "-i" itself as its value.
    if (seeks.last() + 1 == analysis.inputIndex)
        throw std::runtime_error(std::string(encodermessages::kMissingValue) + "-ss");
    const double result = secondsOf(&analysis.encoderArgs[seeks.last() + 1]);
    for (auto at = seeks.crbegin(); at != seeks.crend(); ++at) {
        analysis.encoderArgs.remove(*at, 2);
        analysis.inputIndex -= 2;
    }
    return result;
}

// The first frame of a seek, where ffmpeg lands on a clip whose frames all start a picture: the frame at or before
// the seek, and then under an exact seek the first frame whose time after the seek, moved by the input's offset,
// is not below 0 (without an offset: the frame at or after the seek). The slack keeps a seek on a frame boundary
// on that frame when the product lands a hair beside it.
double firstFrameAt(double startSeconds, double rate, bool accurate, double offset)
{
    const double landed = std::floor(startSeconds * rate + kSeekSlack);
    return accurate ? std::max(landed, std::ceil((startSeconds - offset) * rate - kSeekSlack)) : landed;
}

// Where the pipe's first frame must stand to have the time ffmpeg gives it in the clip's file: its time after the
// seek, moved by the input's offset. The pipe's own offset says so in place of the one written.
void placeFirstFrame(CommandAnalysis& analysis, double offset)
{
    const QString value = secondsText(double(analysis.firstFrame) / analysis.pipeRate - analysis.startSeconds + offset);
    const CommandFile file = clipFile(analysis.encoderArgs, analysis.inputIndex);
    const QList<qsizetype> at = optionPositions(analysis.encoderArgs, file, {"-itsoffset"});
    if (!at.isEmpty()) {
        analysis.encoderArgs[at.last() + 1] = value;
        return;
    }
    analysis.encoderArgs.insert(analysis.inputIndex, value);
    analysis.encoderArgs.insert(analysis.inputIndex, QStringLiteral("-itsoffset"));
    analysis.inputIndex += 2;
}

// The seek's start and first frame, under the clip input's seek from the end, offset and seek accuracy.
void placeStart(CommandAnalysis& analysis, const InputTiming& timing, int64_t frameCount)
{
    if (timing.fromEnd) {
        analysis.startSeconds = std::max(0.0, double(frameCount) / analysis.pipeRate + *timing.fromEnd);
        analysis.startFromEnd = true;
    }
    const double offset = timing.offset.value_or(0);
    analysis.firstFrame = boundedWhole(
        firstFrameAt(analysis.startSeconds, analysis.pipeRate, timing.accurateSeek, offset), 0, frameCount - 1);
    // A seek of the editor's forms starts the pipe at its first frame; with an offset or an inexact seek, ffmpeg
    // gives the clip's first frame another time, and the sound follows it.
    if (analysis.startSeconds > 0 && (timing.offset || !timing.accurateSeek))
        placeFirstFrame(analysis, offset);
}

// Where the rate or the times change, ffmpeg decides how many frames it reads: the stream goes on to the end of the
// clip, or of its passes (0: without end), and ends earlier when ffmpeg stops reading.
int64_t passesOf(int64_t passFrames, int64_t passes)
{
    return passes == 0 || passFrames > kNoLimit / passes ? kNoLimit : passFrames * passes;
}

// One frame more than a duration needs; ffmpeg cuts at the exact time since the option stays.
double framesFor(double duration, double rate)
{
    return std::ceil(duration * rate) + 1;
}

// The frames the clip's own "-t" or "-to" lets ffmpeg read from the pipe. A "-to" counts from the seek, which
// the pipe no longer has: its value becomes the time after the seek. Both go to the sound input as written.
int64_t inputLimit(CommandAnalysis& analysis)
{
    const QStringList& args = analysis.encoderArgs;
    const CommandFile file = clipFile(args, analysis.inputIndex);
    const QString* duration = lastOption(args, file, {"-t"});
    const QString* stop = lastOption(args, file, {"-to"});
    if (duration)
        analysis.clipLimits << QStringLiteral("-t") << *duration;
    if (stop)
        analysis.clipLimits << QStringLiteral("-to") << *stop;
    if (duration)
        return boundedWhole(framesFor(secondsOf(duration), analysis.pipeRate), std::numeric_limits<int64_t>::min(),
                            kNoLimit);
    // A stop time ffmpeg cannot read goes to it as written, for ffmpeg to refuse in its own words.
    if (!stop || !durationMicroseconds(*stop))
        return kNoLimit;
    const double length = secondsOf(stop) - analysis.startSeconds;
    if (length <= 0)
        throw std::runtime_error(encodermessages::kStopBeforeSeek);
    if (analysis.startSeconds != 0)
        analysis.encoderArgs[stop - args.constData()] = secondsText(length);
    return boundedWhole(framesFor(length, analysis.pipeRate), 0, kNoLimit);
}

// The frames one output needs: its own "-frames:v", "-t" or "-to", and the frames an output seek drops
// before those start counting.
int64_t outputNeed(const QStringList& args, const CommandFile& file, int64_t available, double rate)
{
    const QString* seek = lastOption(args, file, {"-ss"});
    const int64_t skipped = boundedWhole(std::ceil(secondsOf(seek) * rate), 0, kNoLimit);
    int64_t need = available;
    if (const QString* frames = lastOption(args, file, kFrameOptions)) {
        const int64_t count = wholeNumber(*frames);
        if (count <= 0)
            need = std::min(need, count);
        else if (count < need - skipped) // so that the sum stays below the limit and never overflows
            need = count + skipped;
    }
    if (const QString* duration = lastOption(args, file, {"-t"})) {
        double frames = framesFor(secondsOf(duration), rate);
        if (frames > 0)
            frames += double(skipped);
        need = std::min(need, boundedWhole(frames, std::numeric_limits<int64_t>::min(), need));
    } else if (const QString* stop = lastOption(args, file, {"-to"})) {
        // An output's stop time counts from the start of the output's time line, before its seek.
        need = std::min(need, boundedWhole(framesFor(secondsOf(stop), rate), 0, need));
    }
    return need;
}

// The most frames any output needs; each output cuts for itself, so the stream must cover the longest.
int64_t frameLimitOf(const QStringList& args, int64_t available, double rate)
{
    bool anyOutput = false;
    int64_t limit = std::numeric_limits<int64_t>::min();
    for (const CommandFile& file : commandFiles(args)) {
        if (file.input)
            continue;
        anyOutput = true;
        limit = std::max(limit, outputNeed(args, file, available, rate));
    }
    return anyOutput ? limit : available;
}

// The long side the frames need: the most any output's chain needs; full size when one has no chain, when the
// command holds a filter graph, or when its first "-vf" gives the editor's exports no long side.
int32_t maxSideOf(const QStringList& args, int clipWidth, int clipHeight)
{
    for (const auto& graphs : {filteroptions::kGraphs, filteroptions::kGraphScripts})
        for (const char* option : graphs)
            if (args.contains(QLatin1String(option)))
                return 0;
    if (plainScaleSideOf(args) == 0)
        return 0;
    int32_t side = 0;
    bool anyOutput = false;
    for (const CommandFile& file : commandFiles(args)) {
        if (file.input)
            continue;
        const QString* chain = lastOption(args, file, filteroptions::kVideoChain);
        const int32_t needed = chain ? maxSideOfFilter(*chain, clipWidth, clipHeight) : 0;
        if (needed == 0)
            return 0;
        side = anyOutput ? std::max(side, needed) : needed;
        anyOutput = true;
    }
    return side;
}

// Points the clip's sound references at the sound input: an element beginning with "0:a", and a "[0:a" label in
// a filter graph (which would otherwise name the pipe, where there is no sound). True when there was one.
bool renameClipSound(QStringList& args, const QString& soundInput)
{
    bool found = false;
    for (qsizetype i = 0; i < args.size(); ++i) {
        if (args[i].startsWith(QLatin1String("0:a"))) {
            args[i].replace(0, 1, soundInput);
            found = true;
        }
        const bool graph =
            i > 0 && (args[i - 1] == QLatin1String("-filter_complex") || args[i - 1] == QLatin1String("-lavfi"));
        if (graph && args[i].contains(QLatin1String("[0:a"))) {
            args[i].replace(QLatin1String("[0:a"), QLatin1Char('[') + soundInput + QLatin1String(":a"));
            found = true;
        }
    }
    return found;
}

} // namespace

CommandInput findInput(const QStringList& arguments)
{
    CommandInput input;
    input.settings = arguments.value(2);
    if (arguments.size() > 3)
        input.encoderArgs = arguments.mid(3);
    input.inputIndex = input.encoderArgs.indexOf(QLatin1String("-i"));
    if (input.inputIndex < 0 || input.inputIndex + 1 >= input.encoderArgs.size())
        throw std::runtime_error(encodermessages::kMissingInput);
    input.clipPath = input.encoderArgs[input.inputIndex + 1];
    // ffmpeg never sees the clip's input seek, so the refusal it would give is given here, before the clip opens.
    if (const QString* seek = unreadableInputSeek(input.encoderArgs, input.inputIndex))
        throw std::runtime_error(std::string(encodermessages::kInvalidDuration) + "ss: " + seek->toStdString());
    return input;
}

double pipeRateFor(float frameRate)
{
    static const double kCommonRates[] = {24000.0 / 1001, 30000.0 / 1001, 60000.0 / 1001, 24, 25, 30, 48, 50, 60, 120};
    const double widened = frameRate;
    for (double common : kCommonRates)
        if (std::fabs(widened - common) < kSnapDistance)
            return common;
    return widened;
}

CommandAnalysis analyseCommand(const CommandInput& input, int64_t frameCount, float frameRate, int clipWidth,
                               int clipHeight)
{
    if (frameCount < 1)
        throw std::runtime_error(encodermessages::kEmptyInput);
    for (const char* option : {"-frames:v", "-t", "-vf"})
        optionValue(input.encoderArgs, option);
    CommandAnalysis analysis;
    analysis.encoderArgs = input.encoderArgs;
    analysis.inputIndex = input.inputIndex;
    analysis.pipeRate = pipeRateFor(frameRate);
    const CommandFile clip = clipFile(input.encoderArgs, input.inputIndex);
    const bool retimed = changesFrameTiming(input.encoderArgs, clip);
    const bool hasSeek = lastOption(input.encoderArgs, clip, {"-ss"}) != nullptr;
    analysis.startSeconds = takeInputSeek(analysis);
    const InputTiming timing = takeInputTiming(analysis.encoderArgs, analysis.inputIndex,
                                               clipFile(analysis.encoderArgs, analysis.inputIndex), hasSeek);
    analysis.soundOptions = timing.soundOptions;
    const int64_t clipLimit = inputLimit(analysis);
    placeStart(analysis, timing, frameCount);
    const int64_t available = frameCount - analysis.firstFrame;
    analysis.passFrames = available;
    analysis.frameLimit = retimed
                              ? passesOf(available, timing.passes)
                              : std::min(clipLimit, frameLimitOf(analysis.encoderArgs, available, analysis.pipeRate));
    analysis.maxSide = maxSideOf(analysis.encoderArgs, clipWidth, clipHeight);
    keepFineTimes(analysis.encoderArgs);
    return analysis;
}

QString soundInputPath(const QString& clipPath)
{
    if (clipPath.startsWith(QLatin1Char('/')) ||
        (!clipPath.contains(QLatin1Char(':')) && clipPath != QLatin1String("-")))
        return clipPath;
    return QStringLiteral("file:") + clipPath;
}

QStringList pipeArguments(const CommandAnalysis& analysis, const QString& clipPath, int width, int height)
{
    QStringList args = analysis.encoderArgs;
    const qsizetype at = analysis.inputIndex;
    args[at + 1] = QStringLiteral("pipe:0");
    const QStringList pipeInput = {
        QStringLiteral("-f"),         QStringLiteral("rawvideo"),    QStringLiteral("-pixel_format"),
        QStringLiteral("rgba64le"),   QStringLiteral("-video_size"), QStringLiteral("%1x%2").arg(width).arg(height),
        QStringLiteral("-framerate"), rateText(analysis.pipeRate)};
    for (qsizetype i = 0; i < pipeInput.size(); ++i)
        args.insert(at + i, pipeInput[i]);

    // The clip's sound comes in as the last input, so that every other input keeps its number.
    qsizetype inputs = 0;
    qsizetype soundAt = at + 10;
    for (const CommandFile& file : commandFiles(args)) {
        if (file.input) {
            ++inputs;
            soundAt = file.end + 2;
        }
    }
    const bool audioFromClip = renameClipSound(args, QString::number(inputs));
    if (!audioFromClip)
        return args;
    QStringList clipInput;
    if (analysis.startSeconds > 0 && !analysis.startFromEnd)
        clipInput << QStringLiteral("-ss") << secondsText(analysis.startSeconds);
    clipInput << analysis.clipLimits << analysis.soundOptions << QStringLiteral("-i") << soundInputPath(clipPath);
    for (qsizetype i = 0; i < clipInput.size(); ++i)
        args.insert(soundAt + i, clipInput[i]);
    return args;
}
