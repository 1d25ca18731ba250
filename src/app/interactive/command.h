// One interactive command read from its line.
#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>

struct Command {
    bool quit = false;   // "quit" present, whatever its value
    int64_t frame = -1;  // "frame"; -1 when absent or not a whole 64-bit number
    int32_t maxSide = 0; // "maxSide"; 0 (full size) when absent or not a whole 32-bit number
    bool save = false;   // "save" present
    QString savePath;    // "save" as a string; empty when it is not one
};

// A line that is not a JSON object reads as the empty object, which asks for frame -1.
Command parseCommand(const QByteArray& line);
