// The gyroscope mode's reply: the clip description with the whole gyroscope object, streamed.
#include "gyroreply.h"

#include "chunkwriter.h"
#include "reply.h"
#include "samplestext.h"

#include <QByteArray>
#include <QJsonDocument>

#include <cstdio>
#include <unistd.h>

namespace
{

// The pieces around the samples are small; the samples' text goes out from the slots of SamplesText.
constexpr size_t kChunkBytes = size_t(64) << 10;

// The compact text of one object split around one of its members' values: before ends with that member's
// '"key":', after starts right behind its value. Qt writes an object's members in the order it keeps them,
// each as it would alone, so the pieces come from Qt's own text of each member.
struct Split {
    QByteArray before;
    QByteArray after;
};

QByteArray memberText(const QString& key, const QJsonValue& value)
{
    const QByteArray alone = QJsonDocument(QJsonObject{{key, value}}).toJson(QJsonDocument::Compact);
    return alone.mid(1, alone.size() - 2);
}

Split splitAround(QJsonObject object, const QString& key)
{
    object.insert(key, QJsonValue::Null); // only to give the key its place
    Split split{"{", {}};
    QByteArray* side = &split.before;
    for (auto it = object.constBegin(); it != object.constEnd(); ++it) {
        if (it.key() == key) {
            if (side->size() > 1)
                side->append(',');
            QByteArray name = memberText(key, QJsonValue::Null);
            name.chop(int(sizeof "null") - 1);
            side->append(name);
            side = &split.after;
            continue;
        }
        if (side == &split.after || side->size() > 1)
            side->append(',');
        side->append(memberText(it.key(), it.value()));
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
