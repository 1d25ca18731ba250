// The encoder bridge's command analysis: where the clip is, which frames go out at which size, and the
// argument list rewritten so that ffmpeg reads raw video from its standard input.
#include "commandanalysis.h"

#include "commandnumbers.h"
#include "encodermessages.h"

#include <QRegularExpression>

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>

namespace
{

constexpr double kSnapDistance = 0.0001;
// Keeps a seek that lies on a frame boundary on that frame when the product lands a hair above it.
constexpr double kSeekSlack = 0.00001;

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

// Takes an input seek ("-ss" before "-i") out of the list and returns its seconds.
double takeInputSeek(CommandAnalysis& analysis)
{
    const qsizetype at = analysis.encoderArgs.indexOf(QLatin1String("-ss"));
    if (at < 0 || at >= analysis.inputIndex)
        return 0;
    // "-ss -i clip": the seek would take "-i" itself as its value.
    if (at + 1 == analysis.inputIndex)
        throw std::runtime_error(std::string(encodermessages::kMissingValue) + "-ss");
    const double seconds = plainNumber(analysis.encoderArgs[at + 1]);
    analysis.encoderArgs.remove(at, 2);
    analysis.inputIndex -= 2;
    return seconds;
}

// The frames ffmpeg drops for an output seek ("-ss" after the input) before its own "-frames:v" and "-t"
// start counting. Without them on top of those limits, the stream would end before the film's first frame.
int64_t framesBeforeOutputSeek(const QStringList& args, qsizetype inputIndex, double rate)
{
    const qsizetype at = args.indexOf(QLatin1String("-ss"), inputIndex + 2);
    if (at < 0 || at + 1 >= args.size())
        return 0;
    return boundedWhole(std::ceil(plainNumber(args[at + 1]) * rate), 0, std::numeric_limits<int64_t>::max());
}

int64_t frameLimitOf(const QStringList& args, qsizetype inputIndex, int64_t available, double rate)
{
    int64_t limit = available;
    const int64_t skipped = framesBeforeOutputSeek(args, inputIndex, rate);
    if (const QString* frames = optionValue(args, "-frames:v")) {
        const int64_t count = wholeNumber(*frames);
        if (count <= 0)
            limit = std::min(limit, count);
        else if (count < limit - skipped) // so that the sum stays below the limit and never overflows
            limit = count + skipped;
    }
    if (const QString* duration = optionValue(args, "-t")) {
        // One frame more than the duration needs; ffmpeg cuts at the exact time since "-t" stays.
        double frames = std::ceil(plainNumber(*duration) * rate) + 1;
        if (frames > 0)
            frames += double(skipped);
        limit = std::min(limit, boundedWhole(frames, std::numeric_limits<int64_t>::min(), limit));
    }
    return limit;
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

int32_t maxSideOfFilter(const QString& filterChain)
{
    static const QRegularExpression kScale(QStringLiteral("scale=(?:w=)?([0-9]+)(?::(?:h=)?([0-9]+))?"));
    const QRegularExpressionMatch match = kScale.match(filterChain);
    if (!match.hasMatch())
        return 0;
    return std::max(sideLength(match.captured(1)), sideLength(match.captured(2)));
}

CommandAnalysis analyseCommand(const CommandInput& input, int64_t frameCount, float frameRate)
{
    if (frameCount < 1)
        throw std::runtime_error(encodermessages::kEmptyInput);
    CommandAnalysis analysis;
    analysis.encoderArgs = input.encoderArgs;
    analysis.inputIndex = input.inputIndex;
    analysis.pipeRate = pipeRateFor(frameRate);
    analysis.startSeconds = takeInputSeek(analysis);
    analysis.firstFrame =
        boundedWhole(std::ceil(analysis.startSeconds * analysis.pipeRate - kSeekSlack), 0, frameCount - 1);
    analysis.frameLimit =
        frameLimitOf(analysis.encoderArgs, analysis.inputIndex, frameCount - analysis.firstFrame, analysis.pipeRate);
    if (const QString* filters = optionValue(analysis.encoderArgs, "-vf"))
        analysis.maxSide = maxSideOfFilter(*filters);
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

    bool audioFromClip = false;
    for (QString& arg : args) {
        if (arg.startsWith(QLatin1String("0:a"))) {
            arg[0] = QLatin1Char('1');
            audioFromClip = true;
        }
    }
    if (!audioFromClip)
        return args;
    QStringList clipInput;
    if (analysis.startSeconds > 0)
        clipInput << QStringLiteral("-ss") << secondsText(analysis.startSeconds);
    clipInput << QStringLiteral("-i") << soundInputPath(clipPath);
    for (qsizetype i = 0; i < clipInput.size(); ++i)
        args.insert(at + 10 + i, clipInput[i]);
    return args;
}
