// Reply lines of brawhelper as the tests check them.
#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QString>

#include "tests/support/printers.h"

// The object of one reply line (without its "\n"); throws std::runtime_error when it is not a JSON object.
QJsonObject parseReply(const QByteArray& line);
// An empty string when line is exactly how a reply line is written: compact JSON of one object, keys in
// ascending order, no line break inside; else what is wrong with it.
QString replyLineProblem(const QByteArray& line);
// The reply line {"error": message} as brawhelper writes it, with its "\n".
QByteArray errorLine(const QString& message);
