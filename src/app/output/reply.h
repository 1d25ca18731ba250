// The reply line and the raw output of the program: everything it writes to standard output goes through here.
#pragma once

#include <QJsonObject>

#include <cstddef>
#include <stdexcept>

// Standard output can take no more (its reader has gone, as a rule): the run has no one left to answer and
// ends with status 1. Nobody can be told, so its message is never written anywhere.
class OutputLost : public std::runtime_error
{
public:
    OutputLost() : std::runtime_error("Standard output lost") {}
};

// True once a write to standard output has failed: nothing the run writes from then on can reach the editor.
bool outputLost();
// Notes that standard output was lost by a writer of its own (the gyroscope reply) and throws OutputLost.
[[noreturn]] void loseOutput();

// Writes the object as compact JSON (keys sorted) and "\n" to standard output and flushes it. Throws
// OutputLost when the bytes cannot all be written.
void reply(QJsonObject object);
// The error reply: {"error": message}, the message read as UTF-8.
void replyError(const char* message);
// The error path's last answer: the error reply when standard output still takes it, nothing otherwise. Never
// throws.
void replyFinalError(const char* message);
// Writes bytes to standard output in one call, unbuffered by us, then flushes; throws OutputLost as reply does.
void writeBlock(const void* bytes, size_t size);
