// Large output built in a fixed buffer and written to a file descriptor in full chunks.
#pragma once

#include <cstddef>
#include <memory>

// Collects text in a buffer allocated once and writes it out whenever it fills, with write(2) until every
// byte has gone: interrupted writes are repeated, a descriptor that would block is waited on. Any other write
// error stops the output for good, unreported, as on the reply line: the reader that went away is the only one
// who could be told, and the run ends as it would have.
class ChunkWriter
{
public:
    ChunkWriter(int fd, size_t capacity);
    ~ChunkWriter();
    ChunkWriter(const ChunkWriter&) = delete;
    ChunkWriter& operator=(const ChunkWriter&) = delete;

    void append(const char* bytes, size_t size);
    // Writes out what is held, then bytes straight from the caller's memory.
    void write(const char* bytes, size_t size);
    // Writes out everything held.
    void flush();
    // True once a write has failed: nothing more goes out.
    bool failed() const { return broken; }

private:
    void writeAll(const char* bytes, size_t size);

    int fd;
    size_t capacity;
    std::unique_ptr<char[]> buffer;
    size_t used = 0;
    bool broken = false;
};
