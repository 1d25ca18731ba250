// Reads reply lines and pixel blocks the way a lean editor would: one reused 1 MiB buffer, blocks discarded.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

class ReplyReader
{
public:
    explicit ReplyReader(int fd);

    std::string line();
    void skip(size_t bytes);
    // One frame reply and its block; throws on an error reply. Returns the block's size.
    size_t frame();

private:
    void fill();

    int fd_;
    std::vector<char> buffer_;
    size_t begin_ = 0;
    size_t end_ = 0;
};

// The "bytes" value of a frame reply line; throws when the line holds none.
size_t replyBytes(const std::string& reply);
