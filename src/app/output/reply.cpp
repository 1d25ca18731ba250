// Reply lines and pixel blocks on the buffered standard output stream.
#include "app/output/reply.h"

#include <QByteArray>
#include <QJsonDocument>
#include <QString>

#include <cstdio>

namespace
{

bool lost = false;

// A write the stream did not take whole, or a flush that failed, loses the reply: what follows could only be
// read out of step. SIGPIPE is ignored outside encoder mode, so a reader that went away shows here as EPIPE.
void writeOut(const void* bytes, size_t size)
{
    if (lost || std::fwrite(bytes, 1, size, stdout) != size || std::fflush(stdout) != 0)
        loseOutput();
}

} // namespace

bool outputLost()
{
    return lost;
}

void loseOutput()
{
    lost = true;
    throw OutputLost();
}

void reply(QJsonObject object)
{
    QByteArray line = QJsonDocument(object).toJson(QJsonDocument::Compact);
    line.append('\n');
    writeOut(line.constData(), size_t(line.size()));
}

void replyError(const char* message)
{
    reply(QJsonObject{{"error", QString::fromUtf8(message)}});
}

void writeBlock(const void* bytes, size_t size)
{
    // A block larger than the stream's buffer goes from the caller's memory straight to write(2).
    writeOut(bytes, size);
}

void replyFinalError(const char* message)
{
    if (lost)
        return;
    try {
        replyError(message);
    } catch (const OutputLost&) {
        // The reader has gone: there is no one to tell.
    }
}
