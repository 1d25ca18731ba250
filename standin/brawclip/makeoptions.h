// The options of brawclip make, turned into the description of the clip to write.
#pragma once

#include <QJsonObject>
#include <QString>
#include <QStringList>

namespace brawclip
{

struct MakeRequest {
    QString output;
    QJsonObject description; // the defaults, the flags over them, then the --description file over all
    bool audio = false;      // --audio, or an "audio" object in the description
};

// False with a message on an unknown option, a missing or malformed value, or an unreadable description file.
bool parseMakeOptions(const QStringList& args, MakeRequest* request, QString* error);

} // namespace brawclip
