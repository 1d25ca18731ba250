// The gyroscope mode's reply: the clip description with the whole gyroscope object, streamed.
#include "app/output/gyroreply.h"

#include "app/output/chunkwriter.h"
#include "app/output/reply.h"
#include "app/output/samplestext.h"

#include <QByteArray>
#include <QJsonDocument>

#include <cstdio>
#include <unistd.h>

namespace
{

// The pieces around the samples are small; the samples' text goes out from the slots of SamplesText.
constexpr size_t kChunkBytes = size_t(64) << 10;

struct Split {
    QByteArray before; // up to and with the member's '"key":'
    QByteArray after;  // everything behind the member's value
};

// Qt's compact text of one member, as it writes it inside an object: '"key":value'.
QByteArray memberText(const QString& key, const QJsonValue& value)
{
    const QByteArray alone = QJsonDocument(QJsonObject{{key, value}}).toJson(QJsonDocument::Compact);
    return alone.mid(1, alone.size() - 2);
}

// The compact text of the object with the member key, split where that member's value goes. Qt writes an
// object's members in the order it keeps them, each as it would write it alone, joined by commas; so every
// piece is Qt's own text, names and strings escaped as Qt escapes them.
Split splitAround(QJsonObject object, const QString& key)
{
    object.insert(key, QJsonValue::Null); // gives the key its place among the others
    Split split{"{", {}};
    QByteArray* side = &split.before;
    for (auto it = object.constBegin(); it != object.constEnd(); ++it) {
        const bool first = side == &split.before && side->size() == 1;
        if (!first)
            side->append(',');
        if (it.key() != key) {
            side->append(memberText(it.key(), it.value()));
            continue;
        }
        QByteArray name = memberText(key, QJsonValue::Null);
        name.chop(qsizetype(sizeof "null") - 1);
        side->append(name);
        side = &split.after;
    }
    split.after.append('}');
    return split;
}

} // namespace

void writeGyroReply(int fd, const QJsonObject& description, const QJsonObject& gyro, const MotionSamples& samples,
                    unsigned workers)
{
    // Every piece but the samples' text, its buffers and its threads are made before the first byte goes out.
    const Split outer = splitAround(description, QStringLiteral("gyro"));
    const Split inner = splitAround(gyro, QStringLiteral("samples"));
    SamplesText text(samples, workers);
    ChunkWriter out(fd, kChunkBytes);
    out.append(outer.before.constData(), size_t(outer.before.size()));
    out.append(inner.before.constData(), size_t(inner.before.size()));
    text.write(out);
    out.append(inner.after.constData(), size_t(inner.after.size()));
    out.append(outer.after.constData(), size_t(outer.after.size()));
    out.append("\n", 1);
    out.flush();
    if (out.failed())
        loseOutput();
}

void replyGyro(QJsonObject description, const GyroReading& gyro)
{
    if (!gyro.samples) {
        description.insert(QLatin1String("gyro"), gyro.object);
        reply(description);
        return;
    }
    std::fflush(stdout);
    writeGyroReply(STDOUT_FILENO, description, gyro.object, *gyro.samples, sampleTextWorkers());
}
