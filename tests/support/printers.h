// Readable GoogleTest output for the Qt values the end-to-end tests compare.
#pragma once

#include <QByteArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>

#include <ostream>

// Bytes as text, cut after 300 so that a pixel block does not flood the log; a NUL shows as \0.
inline void PrintTo(const QByteArray& bytes, std::ostream* os)
{
    QByteArray shown = bytes.left(300);
    shown.replace('\0', "\\0");
    *os << '"' << shown.constData() << '"';
    if (bytes.size() > 300)
        *os << "... (" << bytes.size() << " bytes)";
}
inline void PrintTo(const QString& text, std::ostream* os)
{
    PrintTo(text.toUtf8(), os);
}
inline void PrintTo(const QJsonObject& object, std::ostream* os)
{
    PrintTo(QJsonDocument(object).toJson(QJsonDocument::Compact), os);
}
inline void PrintTo(const QJsonValue& value, std::ostream* os)
{
    PrintTo(QJsonDocument(QJsonObject{{"value", value}}).toJson(QJsonDocument::Compact), os);
}
