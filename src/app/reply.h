// The reply line and the raw output of the program: everything it writes to standard output goes through here.
#pragma once

#include <QJsonObject>

#include <cstddef>

// Writes the object as compact JSON (keys sorted) and "\n" to standard output and flushes it. Write errors are
// ignored: the editor that stopped reading is the only one who could be told.
void reply(QJsonObject object);
// The error reply: {"error": message}, the message read as UTF-8.
void replyError(const char* message);
// Writes bytes to standard output in one call, unbuffered by us, then flushes.
void writeBlock(const void* bytes, size_t size);
