// Reply lines and pixel blocks on the buffered standard output stream.
#include "reply.h"

#include <QByteArray>
#include <QJsonDocument>
#include <QString>

#include <cstdio>

void reply(QJsonObject object)
{
    QByteArray line = QJsonDocument(object).toJson(QJsonDocument::Compact);
    line.append('\n');
    std::fwrite(line.constData(), 1, size_t(line.size()), stdout);
    std::fflush(stdout);
}

void replyError(const char* message)
{
    reply(QJsonObject{{"error", QString::fromUtf8(message)}});
}

void writeBlock(const void* bytes, size_t size)
{
    // A block larger than the stream's buffer goes from the caller's memory straight to write(2).
    std::fwrite(bytes, 1, size, stdout);
    std::fflush(stdout);
}
