// brawclip info: prints a clip's description as indented JSON.
#include "commands.h"

#include "clip/clipformat.h"

#include <QJsonDocument>

#include <cstdio>

namespace brawclip
{

int fail(const QString& message)
{
    std::fprintf(stderr, "brawclip: %s\n", message.toLocal8Bit().constData());
    return 1;
}

int runInfo(const QStringList& args)
{
    if (args.size() != 1)
        return fail(QStringLiteral("info takes exactly one clip path"));
    QString error;
    const auto clip = standin::ClipFile::open(args.front(), &error);
    if (!clip)
        return fail(error);
    const QByteArray json = QJsonDocument(clip->description()).toJson(QJsonDocument::Indented);
    std::fwrite(json.constData(), 1, size_t(json.size()), stdout);
    return std::fflush(stdout) == 0 ? 0 : 1;
}

} // namespace brawclip
