// brawclip info: prints a clip's description as indented JSON, with the file's size, duration and data rate,
// after reading every frame through the reader's checks when asked to.
#include "brawclip/commands.h"

#include "clip/clipformat.h"

#include <QFileInfo>
#include <QJsonDocument>

#include <cmath>
#include <cstdio>

namespace brawclip
{

namespace
{

// The first frame that fails the reader's checks, and the sound track, which has no checksum but must read.
bool verify(const standin::ClipFile& clip, QString* problem)
{
    for (uint64_t f = 0; f < clip.frameCount(); ++f) {
        QString what;
        if (!clip.verifyFrame(f, &what)) {
            *problem = QStringLiteral("frame %1 of %2 is damaged: %3").arg(f).arg(clip.frameCount()).arg(what);
            return false;
        }
    }
    if (clip.description().contains("audio") && !clip.audio()) {
        *problem = QStringLiteral("the sound track cannot be read");
        return false;
    }
    return true;
}

// What the file adds to the description: its size in bytes, its duration in seconds (frames at the stored
// rate) and its data rate in bytes per second.
QJsonObject fileFacts(const standin::ClipFile& clip, const QString& path)
{
    const double bytes = double(QFileInfo(path).size());
    const double seconds = double(clip.frameCount()) / double(clip.frameRate());
    return QJsonObject{{"bytes", bytes},
                       {"durationSeconds", seconds},
                       {"bytesPerSecond", seconds > 0 ? std::round(bytes / seconds) : 0.0}};
}

} // namespace

int runInfo(const QStringList& args)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Prints a clip's description as JSON, with the reader's defaults filled in, and its\n"
                       "\"file\": size in bytes, duration in seconds and data rate in bytes per second."));
    const QCommandLineOption verifyOption(QStringLiteral("verify"),
                                          QStringLiteral("First decompress every band of every frame and check every "
                                                         "checksum; a damaged frame is reported and nothing printed "
                                                         "(default: only the file's structure is checked)."));
    parser.addOption(verifyOption);
    parser.addPositionalArgument(QStringLiteral("CLIP"), QStringLiteral("The clip to read."));
    if (const auto status = parseCommand(parser, QStringLiteral("info"), QStringLiteral("[options] CLIP"), args))
        return *status;
    const QStringList clips = parser.positionalArguments();
    if (clips.size() != 1)
        return fail(QStringLiteral("info takes exactly one clip path"));
    QString error;
    const auto clip = standin::ClipFile::open(clips.front(), &error);
    if (!clip)
        return fail(error);
    QJsonObject file = fileFacts(*clip, clips.front());
    if (parser.isSet(verifyOption)) {
        if (!verify(*clip, &error))
            return fail(QStringLiteral("%1: %2").arg(clips.front(), error));
        file.insert("verifiedFrames", double(clip->frameCount()));
    }
    QJsonObject shown = clip->description();
    shown.insert("file", file);
    const QByteArray json = QJsonDocument(shown).toJson(QJsonDocument::Indented);
    std::fwrite(json.constData(), 1, size_t(json.size()), stdout);
    return std::fflush(stdout) == 0 ? 0 : kFailed;
}

} // namespace brawclip
