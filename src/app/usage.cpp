// The version line and the usage text, for people who run the program by hand; the editor never asks.
#include "usage.h"

#include <QtGlobal>

#include <cstdio>

#ifndef BRAW_VERSION
#error "BRAW_VERSION must name the project's version"
#endif

namespace
{

const char kUsage[] = R"(Usage:
  brawhelper --probe CLIP [SETTINGS]           the clip description, one JSON line
  brawhelper --gyro CLIP [SETTINGS]            the description with every gyroscope sample
  brawhelper --trim SOURCE DEST SECONDS        the first SECONDS (at most 4) of SOURCE written to DEST;
                                               replies {"trimmed":"DEST"}
  brawhelper --ffmpeg SETTINGS FFMPEG-ARGS...  runs the ffmpeg beside this program with the clip after -i
                                               replaced by decoded frames on a pipe
  brawhelper CLIP [SETTINGS]                   interactive: the description, then one reply per command
  brawhelper --version                         this program's version and the Qt it runs on
  brawhelper --help                            this text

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
)";

void writeOut(const QString& text)
{
    const QByteArray bytes = text.toUtf8();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout);
    std::fflush(stdout);
}

} // namespace

QString versionLine()
{
    return QStringLiteral("brawhelper %1 (Qt %2)\n").arg(QLatin1String(BRAW_VERSION), QLatin1String(qVersion()));
}

QString usageText()
{
    return QString::fromUtf8(kUsage);
}

std::optional<int> answerVersionOrHelp(const QString& first)
{
    if (first == QLatin1String("--version"))
        writeOut(versionLine());
    else if (first == QLatin1String("--help"))
        writeOut(usageText());
    else
        return std::nullopt;
    return 0;
}
