// brawclip info: prints a clip's description as indented JSON.
#include "commands.h"

#include "clip/clipformat.h"

#include <QJsonDocument>

#include <cstdio>

namespace brawclip
{

int runInfo(const QStringList& args)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Prints a clip's description as JSON, with the reader's "
                                                    "defaults filled in."));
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
    const QByteArray json = QJsonDocument(clip->description()).toJson(QJsonDocument::Indented);
    std::fwrite(json.constData(), 1, size_t(json.size()), stdout);
    return std::fflush(stdout) == 0 ? 0 : kFailed;
}

} // namespace brawclip
