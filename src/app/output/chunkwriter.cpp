// Large output built in a fixed buffer and written to a file descriptor in full chunks.
#include "app/output/chunkwriter.h"

#include <cerrno>
#include <cstring>
#include <poll.h>
#include <unistd.h>

ChunkWriter::ChunkWriter(int fd, size_t capacity) : fd(fd), capacity(capacity), buffer(new char[capacity]) {}

// The destructor does not write: a failure that unwinds past the writer must leave nothing more behind.
ChunkWriter::~ChunkWriter() = default;

void ChunkWriter::append(const char* bytes, size_t size)
{
    while (size > 0) {
        if (used == capacity)
            flush();
        const size_t part = size < capacity - used ? size : capacity - used;
        std::memcpy(buffer.get() + used, bytes, part);
        used += part;
        bytes += part;
        size -= part;
    }
}

void ChunkWriter::write(const char* bytes, size_t size)
{
    flush();
    writeAll(bytes, size);
}

void ChunkWriter::flush()
{
    writeAll(buffer.get(), used);
    used = 0;
}

void ChunkWriter::writeAll(const char* bytes, size_t size)
{
    while (size > 0 && !broken) {
        const ssize_t n = ::write(fd, bytes, size);
        if (n > 0) {
            bytes += n;
            size -= size_t(n);
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            pollfd writable{fd, POLLOUT, 0};
            (void)::poll(&writable, 1, -1);
        } else {
            broken = true;
        }
    }
}
