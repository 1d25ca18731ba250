// Reading an input stream line by line into one reused buffer.
#include "app/interactive/linereader.h"

#include <cerrno>
#include <cstdlib>
#include <new>
#include <sys/types.h>

LineReader::LineReader(std::FILE* stream) : stream_(stream) {}

LineReader::~LineReader()
{
    // getline allocates the buffer with malloc, so it is released with free; null is fine.
    std::free(buffer_);
}

bool LineReader::next(QByteArray* line)
{
    // getline returns -1 at the end of input too, without setting errno, so a stale ENOMEM would
    // turn a normal end into bad_alloc.
    errno = 0;
    const ssize_t n = getline(&buffer_, &capacity_, stream_);
    if (n < 0) {
        if (errno == ENOMEM)
            throw std::bad_alloc();
        return false;
    }
    const qsizetype length = (n > 0 && buffer_[n - 1] == '\n') ? n - 1 : n;
    *line = QByteArray::fromRawData(buffer_, length);
    return true;
}
