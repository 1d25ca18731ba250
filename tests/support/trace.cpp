// Reading and filtering the stand-in's trace lines.
#include "tests/support/trace.h"

#include <QFile>
#include <QJsonDocument>
#include <QMap>

#include <stdexcept>

// Loads a trace file into JSON objects and answers questions about the calls in it. readTrace runs
// first, and the other functions filter or summarise its list without changing it, in file order
// except for unreleasedObjects.
QList<QJsonObject> readTrace(const QString& path)
{
    QList<QJsonObject> entries;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return entries;
    for (const QByteArray& line : file.readAll().split('\n')) {
        if (line.trimmed().isEmpty())
            continue;
        const QJsonDocument doc = QJsonDocument::fromJson(line);
        if (!doc.isObject())
            throw std::runtime_error(("trace line is not an object: " + line).toStdString());
        entries.append(doc.object());
    }
    return entries;
}

QList<QJsonObject> callsNamed(const QList<QJsonObject>& trace, const QString& call)
{
    // The dot is part of the prefix, so "Clip." finds "Clip.GetWidth" but not
    // "ClipProcessingAttributes.SetClipAttribute".
    const bool prefix = call.endsWith('.');
    QList<QJsonObject> found;
    for (const QJsonObject& entry : trace) {
        const QString name = entry.value("call").toString();
        if (prefix ? name.startsWith(call) : name == call)
            found.append(entry);
    }
    return found;
}

QStringList callNames(const QList<QJsonObject>& trace)
{
    QStringList names;
    for (const QJsonObject& entry : trace)
        names.append(entry.value("call").toString());
    return names;
}

QStringList unreleasedObjects(const QList<QJsonObject>& trace)
{
    // Keyed by object number, so the result is sorted by that number and not by time of creation.
    QMap<qint64, QString> alive;
    for (const QJsonObject& entry : trace) {
        const QString call = entry.value("call").toString();
        const qint64 object = entry.value("object").toInteger();
        // "Clip.created" with object 7 is held as "Clip#7" until a ".destroyed" entry with the
        // same number removes it, after which the number can be used again.
        if (call.endsWith(".created"))
            alive.insert(object, call.section('.', 0, 0) + "#" + QString::number(object));
        else if (call.endsWith(".destroyed"))
            alive.remove(object);
    }
    return alive.values();
}
