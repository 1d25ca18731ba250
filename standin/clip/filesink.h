// Output of a clip into a new file beside its destination, put into place only when complete.
#pragma once

#include "signalremoval.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <string>
#include <vector>

#include <sys/stat.h>

namespace standin
{

// Owns the new file while it is written. Where the system has them, that is a file without a name (O_TMPFILE)
// in the destination's folder, which no end of the process leaves behind; elsewhere a hidden ".NAME.XXXXXX"
// beside the destination, removed again unless commit() succeeded (and, in a program that called
// removeTemporaryFilesOnSignal(), by SIGINT, SIGTERM and SIGHUP). A failed write leaves nothing at the
// destination. A destination that is a link is written through: the file it names is made or replaced.
class FileSink
{
public:
    // What the destination may hold already: a file to replace (which keeps its mode, and its owner where the
    // caller may give it), or nothing (a file there, even one made while this one was written, is left alone
    // and the write fails).
    enum class Existing { Replace, Refuse };

    FileSink(const QString& destination, Existing existing);
    ~FileSink();
    FileSink(const FileSink&) = delete;
    FileSink& operator=(const FileSink&) = delete;

    // False with a message when the destination is not a regular file or free (a folder, a device, a pipe, a
    // link loop), is a file the caller may not write or (Refuse) any file, or when no file can be made in its
    // folder (missing, or not writable).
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
    bool resolve(QString* error);
    bool openBeside(QString* error);
    bool hide(const std::string& base);
    bool name();
    bool flush();
    bool fail(const QString& what);

    QString destination_;
    Existing existing_;
    QByteArray target_; // the file written: the destination, or the file its links lead to
    QByteArray folder_;
    bool replacing_ = false;
    struct stat replaced_ {
    };
    SignalRemoval removal_;  // ends after the destructor has removed the file
    std::string hiddenPath_; // the file's name while it has one that is not the target's
    int fd_ = -1;
    bool unnamed_ = false;
    uint64_t written_ = 0;
    std::vector<uint8_t> buffer_;
    QString failure_;
};

} // namespace standin
