// The stand-in SDK's call trace (BRAW_STANDIN_TRACE) as the tests read it.
#pragma once

#include <QJsonObject>
#include <QList>
#include <QString>

// Every line of the trace file as an object, in file order; empty when the file does not exist. A line that
// is not a JSON object throws std::runtime_error (the trace is written whole lines at a time).
QList<QJsonObject> readTrace(const QString& path);
// The entries whose "call" equals call ("Clip.GetWidth"), or starts with it when call ends in "." ("Clip.").
QList<QJsonObject> callsNamed(const QList<QJsonObject>& trace, const QString& call);
// The "call" values in order, for a readable failure message or a sequence check.
QStringList callNames(const QList<QJsonObject>& trace);
// Objects created but never destroyed: "Short#object" for each.
QStringList unreleasedObjects(const QList<QJsonObject>& trace);
