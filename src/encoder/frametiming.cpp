// Whether a command changes the rate or the timing of the clip's frames.
#include "encoder/frametiming.h"

#include "encoder/filteroptions.h"

#include <QRegularExpression>
#include <QSet>

namespace
{

// Options of the clip's input that change the times of its frames or the frames it gives.
const std::initializer_list<const char*> kInputRetiming = {"-r",        "-r:v",        "-r:v:0",       "-itsoffset",
                                                           "-itsscale", "-itsscale:v", "-stream_loop", "-sseof"};
// Options of an output that set its frame rate or how frames are dropped and duplicated to keep it.
const std::initializer_list<const char*> kOutputRetiming = {
    "-r", "-r:v", "-r:v:0", "-fpsmax", "-fpsmax:v", "-vsync", "-fps_mode", "-fps_mode:v", "-fps_mode:v:0"};

// Filters that give one frame for each frame they take, at that frame's time.
bool keepsFrameTiming(const QString& name)
{
    static const QSet<QString> kFrameForFrame = {"scale",       "crop",         "pad",
                                                 "transpose",   "hflip",        "vflip",
                                                 "rotate",      "setsar",       "setdar",
                                                 "format",      "noformat",     "null",
                                                 "copy",        "setparams",    "setrange",
                                                 "colorspace",  "colormatrix",  "zscale",
                                                 "eq",          "hue",          "negate",
                                                 "lut",         "lutrgb",       "lutyuv",
                                                 "lut3d",       "curves",       "colorchannelmixer",
                                                 "colorlevels", "colorbalance", "drawbox",
                                                 "drawgrid",    "unsharp",      "boxblur",
                                                 "gblur",       "avgblur",      "smartblur",
                                                 "vignette"};
    return kFrameForFrame.contains(name);
}

// The filter's name, without its labels, instance name and options: "[0:v]scale@a=160:90[s]" gives "scale".
QString filterName(QString filter, QStringList* inputs = nullptr)
{
    filter = filter.trimmed();
    while (filter.startsWith(QLatin1Char('['))) {
        const qsizetype end = filter.indexOf(QLatin1Char(']'));
        if (end < 0)
            return QString();
        if (inputs)
            *inputs << filter.mid(1, end - 1);
        filter = filter.mid(end + 1).trimmed();
    }
    static const QRegularExpression kName(QStringLiteral("^[A-Za-z0-9_]+"));
    return kName.match(filter).captured();
}

QStringList filtersOf(const QString& chain)
{
    static const QRegularExpression kSeparators(QStringLiteral("[,;]"));
    return chain.split(kSeparators);
}

// A filter of a chain or graph, its input and output labels and instance name around it: "[0:v]scale@a=160:90[s]".
// An overlay keeps the times of its first input, so it keeps the clip's when that input is the clip itself.
bool filterKeepsTiming(const QString& filter)
{
    QStringList inputs;
    const QString name = filterName(filter, &inputs);
    if (name == QLatin1String("overlay"))
        return !inputs.isEmpty() && (inputs[0] == QLatin1String("0") || inputs[0] == QLatin1String("0:v") ||
                                     inputs[0] == QLatin1String("0:v:0"));
    return keepsFrameTiming(name);
}

bool chainKeepsTiming(const QString& chain)
{
    // Quoted or escaped text may hold separators and filter names that are only values.
    if (chain.contains(QLatin1Char('\'')) || chain.contains(QLatin1Char('\\')) || chain.contains(QLatin1Char('"')))
        return false;
    for (const QString& filter : filtersOf(chain))
        if (!filterKeepsTiming(filter))
            return false;
    return true;
}

bool isOneOf(const QString& word, std::initializer_list<const char*> words)
{
    for (const char* candidate : words)
        if (word == QLatin1String(candidate))
            return true;
    return false;
}

bool graphsRetime(const QStringList& args)
{
    for (qsizetype i = 0; i < args.size(); ++i) {
        if (isOneOf(args[i], filteroptions::kGraphScripts))
            return true;
        if (i + 1 < args.size() && isOneOf(args[i], filteroptions::kGraphs) && !chainKeepsTiming(args[i + 1]))
            return true;
    }
    return false;
}

bool outputRetimes(const QStringList& args, const CommandFile& output)
{
    if (lastOption(args, output, kOutputRetiming))
        return true;
    const QString* chain = lastOption(args, output, filteroptions::kVideoChain);
    return chain && !chainKeepsTiming(*chain);
}

} // namespace

bool changesFrameTiming(const QStringList& args, const CommandFile& clip)
{
    if (lastOption(args, clip, kInputRetiming) || graphsRetime(args))
        return true;
    for (const CommandFile& file : commandFiles(args))
        if (!file.input && outputRetimes(args, file))
            return true;
    return false;
}

void keepFineTimes(QStringList& args)
{
    for (const CommandFile& file : commandFiles(args)) {
        if (file.input)
            continue;
        for (const qsizetype at : optionPositions(args, file, filteroptions::kVideoChain)) {
            QString& chain = args[at + 1];
            // A chain that opens with a label names its own input; it stays as written.
            if (chain.startsWith(QLatin1Char('[')))
                continue;
            for (const QString& filter : filtersOf(chain)) {
                if (filterName(filter) == QLatin1String("setpts")) {
                    chain.prepend(QLatin1String("settb=AVTB,"));
                    break;
                }
            }
        }
    }
}
