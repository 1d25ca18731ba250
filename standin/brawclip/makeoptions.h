// The options of brawclip make: declared in one table, read into the request of the clip to write.
#pragma once

#include <QCommandLineParser>
#include <QJsonObject>
#include <QString>

namespace brawclip
{

struct MakeOptions {
    QString output;
    QJsonObject description; // the defaults, the options over them, then the --description file over all
    bool audio = false;      // --audio, or an "audio" object in the description
};

// Declares every option of make on parser, with the output clip as its positional argument.
void declareMakeOptions(QCommandLineParser& parser);

// Reads what parser (declared by declareMakeOptions, parsed without error) was given into options; false
// with a message on a missing or second output clip, a malformed value or an unreadable description file.
bool readMakeOptions(const QCommandLineParser& parser, MakeOptions* options, QString* error);

// A frame or sample rate: a decimal ("23.976") or a ratio N/D ("24000/1001"), above 0 and finite in single
// precision; false otherwise.
bool parseRate(const QString& text, double* rate);

} // namespace brawclip
