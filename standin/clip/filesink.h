// Output of a clip into a new file beside its destination, put into place only when complete.
#pragma once

#include "platform/replacefile.h"

#include <QString>

#include <cstdint>
#include <memory>
#include <vector>

namespace standin
{

// A clip or a picture written by the rules of a safe replacement (ReplacementFile), through a buffer, with the
// messages of the stand-in's tools. A destination that is a link is written through: the file it names is made
// or replaced, as far as the kernel lets this process follow the link.
class FileSink
{
public:
    using Existing = ReplacementFile::Existing;

    FileSink(const QString& destination, Existing existing);
    FileSink(const FileSink&) = delete;
    FileSink& operator=(const FileSink&) = delete;

    // False with a message when the destination is not a regular file or free (a folder, a device, a pipe, a
    // link loop, a link the kernel will not follow, a NUL in its path), is a file the caller may not write or
    // (Refuse) any file, or when no file can be made in its folder (missing, or not writable).
    bool create(QString* error);
    bool append(const void* data, size_t size);
    // Overwrites bytes already written (a size field that is known only at the end).
    bool patch(uint64_t offset, const void* data, size_t size);
    uint64_t offset() const { return written_ + buffer_.size(); }
    // Flushes the file and gives it the destination's name.
    bool commit(QString* error);
    // The reason of the first failed append or patch.
    QString failure() const { return failure_; }

private:
    bool flush();
    bool fail(const QString& what);

    QString destination_;
    Existing existing_;
    std::unique_ptr<ReplacementFile> file_;
    uint64_t written_ = 0;
    std::vector<uint8_t> buffer_;
    QString failure_;
};

} // namespace standin
