// Reading an input stream line by line into one reused buffer.
#pragma once

#include <QByteArray>

#include <cstddef>
#include <cstdio>

// Lines of any length; getline grows the one buffer to the longest line seen.
class LineReader
{
public:
    explicit LineReader(std::FILE* stream);
    ~LineReader();
    LineReader(const LineReader&) = delete;
    LineReader& operator=(const LineReader&) = delete;

    // The next line without its "\n", a view of the buffer valid until the next call. A last line without "\n"
    // is a line. False at the end of input or on a stream error; throws std::bad_alloc when the line does not
    // fit in memory, so that exhausted memory is reported as a failure, not taken for the end of input.
    bool next(QByteArray* line);

private:
    std::FILE* stream_;
    char* buffer_ = nullptr;
    size_t capacity_ = 0;
};
