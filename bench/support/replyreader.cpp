// Reads reply lines and pixel blocks the way a lean editor would: one reused 1 MiB buffer, blocks discarded.
#include "bench/support/replyreader.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <unistd.h>

// Splits a byte stream of reply lines and raw blocks held in one buffer. line, skip and frame
// share the unread span from begin_ to end_, so bytes read past a newline become the start of the
// block that skip then drops.
ReplyReader::ReplyReader(int fd) : fd_(fd), buffer_(1 << 20) {}

std::string ReplyReader::line()
{
    std::string text;
    for (;;) {
        fill();
        const char* start = buffer_.data() + begin_;
        const char* newline = static_cast<const char*>(std::memchr(start, '\n', end_ - begin_));
        if (newline) {
            text.append(start, size_t(newline - start));
            begin_ += size_t(newline - start) + 1;
            return text;
        }
        // No newline yet: keep this piece and refill, as a line may straddle two reads.
        text.append(start, end_ - begin_);
        begin_ = end_;
    }
}

void ReplyReader::skip(size_t bytes)
{
    while (bytes > 0) {
        fill();
        const size_t take = std::min(bytes, end_ - begin_);
        begin_ += take;
        bytes -= take;
    }
}

size_t ReplyReader::frame()
{
    const size_t bytes = replyBytes(line());
    skip(bytes);
    return bytes;
}

void ReplyReader::fill()
{
    // Refilling earlier would overwrite unread bytes.
    if (begin_ < end_)
        return;
    ssize_t n;
    while ((n = read(fd_, buffer_.data(), buffer_.size())) < 0 && errno == EINTR) {
    }
    if (n <= 0)
        throw std::runtime_error("the output ended");
    begin_ = 0;
    end_ = size_t(n);
}

size_t replyBytes(const std::string& reply)
{
    const size_t at = reply.find("\"bytes\":");
    if (at == std::string::npos)
        throw std::runtime_error("no frame in the reply: " + reply.substr(0, 200));
    // The 8 is the length of the searched key; strtod also takes exponent forms such as 1.6e7.
    return size_t(std::strtod(reply.c_str() + at + 8, nullptr));
}
