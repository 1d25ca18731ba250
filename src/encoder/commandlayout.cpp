// How ffmpeg groups its arguments into inputs and outputs.
#include "encoder/commandlayout.h"

#include <QSet>

namespace
{

// ffmpeg's own options that take no value; every other option word, its own or a codec's or a format's, takes
// one. Boolean ones also come with "no" before the name.
bool takesNoValue(QStringView name)
{
    // Names stand here without their dash, and the match is exact and case-sensitive. A flag
    // absent from the set is taken to have a value: without "y", the walk over "-y out.mp4" would
    // step past the output name and lose that file.
    static const QSet<QString> kFlags = {"L",
                                         "version",
                                         "buildconf",
                                         "formats",
                                         "muxers",
                                         "demuxers",
                                         "devices",
                                         "codecs",
                                         "decoders",
                                         "encoders",
                                         "bsfs",
                                         "protocols",
                                         "filters",
                                         "pix_fmts",
                                         "layouts",
                                         "sample_fmts",
                                         "dispositions",
                                         "colors",
                                         "hwaccels",
                                         "report",
                                         "y",
                                         "n",
                                         "ignore_unknown",
                                         "copy_unknown",
                                         "recast_media",
                                         "stats",
                                         "benchmark",
                                         "benchmark_all",
                                         "stdin",
                                         "dump",
                                         "hex",
                                         "copyts",
                                         "start_at_zero",
                                         "debug_ts",
                                         "psnr",
                                         "vstats",
                                         "qphist",
                                         "xerror",
                                         "auto_conversion_filters",
                                         "accurate_seek",
                                         "re",
                                         "shortest",
                                         "bitexact",
                                         "copyinkf",
                                         "find_stream_info",
                                         "autorotate",
                                         "autoscale",
                                         "vn",
                                         "an",
                                         "sn",
                                         "dn",
                                         "hide_banner",
                                         "fix_sub_duration",
                                         "deinterlace",
                                         "intra"};
    // Cuts a stream specifier at the first colon, so "copyinkf:v:0" is looked up as "copyinkf".
    const QString bare =
        name.left(name.indexOf(QLatin1Char(':')) < 0 ? name.size() : name.indexOf(QLatin1Char(':'))).toString();
    if (kFlags.contains(bare))
        return true;
    // "nostdin" is looked up as "stdin"; a "no" word whose remainder is not in the set still takes
    // a value.
    return bare.startsWith(QLatin1String("no")) && kFlags.contains(bare.mid(2));
}

// A lone "-" is not an option but a file name, so in an output's place it closes that output's
// group. An empty argument counts as a name too.
bool isOption(const QString& arg)
{
    return arg.size() > 1 && arg.startsWith(QLatin1Char('-'));
}

} // namespace

// Walks the list once, stepping over each option together with its value, so a value such as the
// "-5" of "-ss -5" is never tested as an option or a name. For "-ss 5 -i a.mov -y out.mp4" it
// gives {0, 2, input} and {4, 5, output}.
QList<CommandFile> commandFiles(const QStringList& args)
{
    QList<CommandFile> files;
    qsizetype begin = 0;
    for (qsizetype i = 0; i < args.size();) {
        // An "-i" with nothing after it falls through to the option branch and yields no file.
        if (args[i] == QLatin1String("-i") && i + 1 < args.size()) {
            files.append({begin, i, true});
            begin = i += 2;
        } else if (isOption(args[i])) {
            // May step one past the end when the last option lacks its value; the loop condition
            // then simply ends the walk.
            i += takesNoValue(QStringView(args[i]).mid(1)) ? 1 : 2;
        } else {
            files.append({begin, i, false});
            begin = ++i;
        }
    }
    return files;
}

// The result points into args, so it holds only while that list lives and is not modified.
const QString* lastOption(const QStringList& args, const CommandFile& file, std::initializer_list<const char*> words)
{
    const QString* value = nullptr;
    // Stopping one element early keeps the value inside the file's own range, so neither "-i" nor
    // an output's name is returned as one.
    for (qsizetype i = file.begin; i + 1 < file.end;) {
        bool matched = false;
        for (const char* word : words)
            matched = matched || args[i] == QLatin1String(word);
        if (matched)
            value = &args[i + 1];
        // A matched word counts as having a value, whatever the flag table says of it.
        i += matched || !takesNoValue(QStringView(args[i]).mid(1)) ? 2 : 1;
    }
    return value;
}

// Positions come in ascending order. For a range from commandFiles, an option that takes a value
// has it at the next position, still before file.end; keepFineTimes relies on this when it edits
// args[at + 1].
QList<qsizetype> optionPositions(const QStringList& args, const CommandFile& file,
                                 std::initializer_list<const char*> words)
{
    QList<qsizetype> positions;
    for (qsizetype i = file.begin; i < file.end;) {
        for (const char* word : words)
            if (args[i] == QLatin1String(word))
                positions.append(i);
        // Steps as commandFiles does, so a value that looks like one of the words is not reported.
        i += takesNoValue(QStringView(args[i]).mid(1)) ? 1 : 2;
    }
    return positions;
}
