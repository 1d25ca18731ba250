// The version line and the usage text, for people who run the program by hand; the editor never asks.
#include "app/usage.h"

#include "app/output/reply.h"
#include "app/runmodes.h"

#include <QStringList>
#include <QtGlobal>

#include <algorithm>
#include <iterator>
#include <vector>

#ifndef BRAW_VERSION
#error "BRAW_VERSION must name the project's version"
#endif
#if !defined(BRAW_COPYRIGHT) || !defined(BRAW_LICENSE)
#error "BRAW_COPYRIGHT and BRAW_LICENSE must name the project's copyright holders and licence"
#endif

namespace
{

// The two questions answered before any run mode, listed after the modes in the same form.
constexpr RunMode kQuestions[] = {
    {"--version", nullptr, "", "this program's version and the Qt it runs on", 0},
    {"--help", nullptr, "", "this text", 0},
};

const char kDetails[] = R"(
SETTINGS is camera, extended (when it is missing), film, video, or raw6: and URL-safe Base64 of a JSON
object of adjustments.

Interactive commands on standard input, one JSON object per line:
  {"frame":N,"maxSide":PIXELS}  replies {"bytes":B,"height":H,"width":W}, then B bytes of RGBA64 pixels
  {"frame":N,"save":"FILE"}     replies {"saved":true}; the format follows the file's suffix
  {"quit":true}                 ends the run, as the end of input does

Replies are JSON lines on standard output; a failure is {"error":"message"} (in --ffmpeg mode the message
on standard error). Exit status 0, 1 after a failure, and ffmpeg's own in --ffmpeg mode.
Environment: TALVERO_BRAW_CPU_THREADS (decoder threads, 4 by default), TALVERO_BRAW_BACKEND (cuda or CPU).
Only the exact first arguments --version and --help are answered here; a clip of that name is ./--help.

Documentation: README.md and protocol.md, in /usr/share/doc/brawhelper/ (compressed) from the Debian package,
in share/doc/brawhelper/ of an installed tree.
Report bugs and other problems as README.md says under "Reporting problems".
)";

// The notice GNU's standards ask of --version after its first line: who holds the copyright, the licence, and
// that there is no warranty.
const char kNotice[] =
    "Copyright (C) " BRAW_COPYRIGHT "\n"
    "License " BRAW_LICENSE ": Apache License, Version 2.0 <https://www.apache.org/licenses/LICENSE-2.0>\n"
    "This is free software: you are free to change and redistribute it.\n"
    "There is NO WARRANTY, to the extent permitted by law.\n";

// "brawhelper FLAG SYNOPSIS", without the parts a line does not have.
QString callOf(const RunMode& line)
{
    QStringList words{QStringLiteral("brawhelper")};
    for (const char* word : {line.flag, line.synopsis})
        if (word && *word)
            words.append(QLatin1String(word));
    return words.join(QLatin1Char(' '));
}

// Each call indented by two, its summary in a column two past the longest call, the summary's further lines
// in that column too.
QString callList(const std::vector<RunMode>& lines)
{
    qsizetype width = 0;
    for (const RunMode& line : lines)
        width = std::max(width, callOf(line).size());
    const QString indent(2 + width + 2, QLatin1Char(' '));
    QString text;
    for (const RunMode& line : lines) {
        const QString summary = QString::fromUtf8(line.summary).replace(QLatin1Char('\n'), QLatin1Char('\n') + indent);
        text += QStringLiteral("  ") + callOf(line).leftJustified(width + 2) + summary + QLatin1Char('\n');
    }
    return text;
}

// Throws OutputLost when standard output does not take the whole text, so that the run ends with status 1.
void writeOut(const QString& text)
{
    const QByteArray bytes = text.toUtf8();
    writeBlock(bytes.constData(), size_t(bytes.size()));
}

} // namespace

QString versionLine()
{
    return QStringLiteral("brawhelper %1 (Qt %2)\n").arg(QLatin1String(BRAW_VERSION), QLatin1String(qVersion()));
}

QString versionText()
{
    return versionLine() + QString::fromUtf8(kNotice);
}

QString usageText()
{
    std::vector<RunMode> lines(std::begin(kRunModes), std::end(kRunModes));
    lines.insert(lines.end(), std::begin(kQuestions), std::end(kQuestions));
    return QStringLiteral("Usage:\n") + callList(lines) + QString::fromUtf8(kDetails);
}

std::optional<int> answerVersionOrHelp(const QString& first)
{
    if (first == QLatin1String("--version"))
        writeOut(versionText());
    else if (first == QLatin1String("--help"))
        writeOut(usageText());
    else
        return std::nullopt;
    return 0;
}
