// Reading a command line with the integer rules of QJsonValue.
#include "app/interactive/command.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>

Command parseCommand(const QByteArray& line)
{
    const QJsonObject object = QJsonDocument::fromJson(line).object();
    Command command;
    command.quit = object.contains(QLatin1String("quit"));
    // toInteger and toInt take a whole number in range, from an integer or a double, and the default otherwise.
    command.frame = object.value(QLatin1String("frame")).toInteger(-1);
    command.maxSide = object.value(QLatin1String("maxSide")).toInt(0);
    command.save = object.contains(QLatin1String("save"));
    command.savePath = object.value(QLatin1String("save")).toString();
    return command;
}
