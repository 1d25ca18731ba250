// Runs of brawhelper on stand-in clips with the SDK call trace, for the session's end-to-end tests.
#pragma once

#include "tests/support/clips.h"
#include "tests/support/printers.h"
#include "tests/support/programs.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

#include <ostream>
#include <utility>
#include <vector>

// Readable lists of names in test failures.
inline void PrintTo(const QStringList& value, std::ostream* out)
{
    *out << '[' << value.join(", ").toStdString() << ']';
}

// The compact JSON text of an object, e.g. for BRAW_STANDIN_FAULTS.
QString compactJson(const QJsonObject& object);

// "raw6:" and the URL-safe Base64 of the object, as the editor packs its settings.
QString packedSettings(const QJsonObject& settings);

// A clip whose description holds these fields (over brawclip's defaults), plus further brawclip options.
QString describedClip(const TestDir& dir, const QJsonObject& description, const QStringList& options = {},
                      const QString& name = "clip.braw");

struct TracedRun {
    RunResult run;
    QList<QJsonObject> trace;
    QJsonObject reply; // the first reply line; empty when there is none
    QString error() const { return reply.value("error").toString(); }
};

// brawhelper with these arguments and extra environment, traced into a fresh file under dir.
TracedRun runTraced(const TestDir& dir, const QStringList& arguments, ChildEnv env = {});

// Clip attributes written, in order: the attribute's four characters and the value.
using Writes = std::vector<std::pair<QString, QJsonValue>>;
Writes attributeWrites(const QList<QJsonObject>& trace);

// An empty string when writes matches expected in order, numbers within 1e-6; else both lists.
std::string writesProblem(const Writes& writes, const Writes& expected);

// The argument of the one call named call; undefined when there is not exactly one such call.
QJsonValue onlyArgument(const QList<QJsonObject>& trace, const QString& call, const QString& argument);
