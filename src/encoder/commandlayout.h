// How ffmpeg groups its arguments: the options before each "-i" belong to that input, the options before
// each output name belong to that output, and a few options stand alone without a value.
#pragma once

#include <QList>
#include <QStringList>

struct CommandFile {
    qsizetype begin = 0; // first element of the file's options
    qsizetype end = 0;   // the file's "-i" for an input, its name for an output
    bool input = false;
};

// The inputs and outputs in their order. Options after the last output belong to no file (ffmpeg ignores them).
QList<CommandFile> commandFiles(const QStringList& args);

// The value of the last occurrence of one of the option words among a file's options, the way ffmpeg lets the
// last one win; nullptr when none stands there.
const QString* lastOption(const QStringList& args, const CommandFile& file, std::initializer_list<const char*> words);

// The positions of every occurrence of the option words among a file's options, flags included.
QList<qsizetype> optionPositions(const QStringList& args, const CommandFile& file,
                                 std::initializer_list<const char*> words);
