// The RAW settings string: a bare base mode word, or "raw6:" and URL-safe Base64 of a JSON object.
#include "session/rawsettings.h"

#include <QByteArray>
#include <QJsonDocument>

namespace
{

const QString kPrefix = QStringLiteral("raw6:");
// The editor never packs more; a longer string is refused rather than decoded.
constexpr qsizetype kMaxPackedLength = 8192;

bool isBaseMode(const QString& word)
{
    return word == QLatin1String("camera") || word == QLatin1String("extended") || word == QLatin1String("film") ||
           word == QLatin1String("video");
}

} // namespace

namespace RawSettings
{

bool packed(QString settings)
{
    return settings.startsWith(kPrefix);
}

QJsonObject read(QString settings)
{
    if (!packed(settings) || settings.size() > kMaxPackedLength)
        return QJsonObject();
    // Decoding is lenient: characters outside the URL-safe alphabet, '=' and narrowed '?' included, are skipped.
    const QByteArray payload = settings.mid(kPrefix.size()).toLatin1();
    const QByteArray json = QByteArray::fromBase64(payload, QByteArray::Base64UrlEncoding);
    return QJsonDocument::fromJson(json).object();
}

QString base(QString settings)
{
    if (!packed(settings))
        return settings;
    const QJsonValue mode = read(settings).value(QLatin1String("mode"));
    return mode.isString() ? mode.toString() : QStringLiteral("extended");
}

bool valid(QString settings)
{
    if (!isBaseMode(base(settings)))
        return false;
    return !packed(settings) || !read(settings).isEmpty();
}

} // namespace RawSettings
