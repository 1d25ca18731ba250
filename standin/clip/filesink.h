// Output of a clip into a temporary file beside its destination, renamed into place only when complete.
#pragma once

#include "signalremoval.h"

#include <QString>

#include <cstdint>
#include <string>
#include <vector>

namespace standin
{

// Owns the temporary file, hidden beside the destination as ".NAME.XXXXXX": it is removed again unless commit()
// succeeded, so a failed write leaves nothing at the destination (and no partial file beside it); in a program
// that called removeTemporaryFilesOnSignal(), SIGINT and SIGTERM remove it too.
class FileSink
{
public:
    explicit FileSink(const QString& destination);
    ~FileSink();
    FileSink(const FileSink&) = delete;
    FileSink& operator=(const FileSink&) = delete;

    // False with a message when the temporary file cannot be created (the directory is missing or not
    // writable).
    bool create(QString* error);
    bool append(const void* data, size_t size);
    // Overwrites bytes already written (a size field that is known only at the end).
    bool patch(uint64_t offset, const void* data, size_t size);
    uint64_t offset() const { return written_ + buffer_.size(); }
    // Flushes, closes and renames the file to the destination.
    bool commit(QString* error);
    // The reason of the first failed append or patch.
    QString failure() const { return failure_; }

private:
    bool flush();
    bool fail(const QString& what);

    QString destination_;
    SignalRemoval removal_; // ends after the destructor has removed the file
    std::string tempPath_;
    int fd_ = -1;
    uint64_t written_ = 0;
    std::vector<uint8_t> buffer_;
    QString failure_;
};

} // namespace standin
