// Parsing and checking reply lines.
#include "tests/support/replies.h"

#include <QJsonDocument>

#include <stdexcept>

QJsonObject parseReply(const QByteArray& line)
{
    const QJsonDocument doc = QJsonDocument::fromJson(line);
    if (!doc.isObject())
        throw std::runtime_error(("not a reply line: " + line.left(200)).toStdString());
    return doc.object();
}

QString replyLineProblem(const QByteArray& line)
{
    if (line.contains('\n') || line.contains('\r'))
        return "line break inside the line";
    const QJsonDocument doc = QJsonDocument::fromJson(line);
    if (!doc.isObject())
        return "not a JSON object";
    // A QJsonObject keeps its keys sorted, so its compact text is the canonical form.
    const QByteArray canonical = doc.toJson(QJsonDocument::Compact);
    if (canonical != line)
        return "not compact with sorted keys: " + QString::fromUtf8(line.left(200));
    return {};
}

QByteArray errorLine(const QString& message)
{
    return QJsonDocument(QJsonObject{{"error", message}}).toJson(QJsonDocument::Compact) + "\n";
}
