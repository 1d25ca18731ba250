// A whole new file at a destination or nothing at all: written beside it and put into its place only when complete.
#pragma once

#include "platform/descriptor.h"
#include "platform/destination.h"
#include "platform/signalremoval.h"

#include <cstddef>
#include <cstdint>
#include <string>

// Owns the new file while it is written. Where the system has them, that is a file without a name (O_TMPFILE)
// in the destination's folder, which no end of the process leaves behind; elsewhere a hidden ".NAME.XXXXXXXX"
// beside the destination, made with the permissions a new file gets. Whatever this made and did not put into
// place is removed when it goes, and by SIGINT, SIGTERM and SIGHUP in a program that called
// removeTemporaryFilesOnSignal(). Without O_TMPFILE (other systems, a file system without unnamed files, no
// /proc) the same steps run on the hidden name. What the two users decide for themselves (syncing, writing in
// place where a folder allows nothing else, their messages) stays theirs.
class ReplacementFile
{
public:
    // What the destination may hold already: a file to replace (which keeps its mode, its group where the
    // caller belongs to it, and its owner where the caller may give it), or nothing (a file there, even one made
    // while the new one was written, is left alone and the write fails).
    enum class Existing { Replace, Refuse };

    // destination: found by findDestination(), a free name or a regular file.
    ReplacementFile(Destination destination, Existing existing);
    ~ReplacementFile();
    ReplacementFile(const ReplacementFile&) = delete;
    ReplacementFile& operator=(const ReplacementFile&) = delete;

    // Makes the new file. False with errno set: EEXIST for a file there that may not be replaced, EACCES for an
    // existing file the caller may not write (refused even where the folder would let it be replaced), EISDIR
    // or EINVAL for a destination that is no regular file, or the folder's own answer.
    bool create();
    int fd() const { return file_.get(); }
    // Every byte at offset, or false with errno set.
    bool write(const void* data, size_t size, uint64_t offset);
    // Closes the file and gives it the destination's name; false with errno set. A link never replaces a name:
    // a file that replaces another gets a hidden name first and is renamed over it, so a process killed between
    // those two calls by anything the handlers cannot catch (SIGKILL) leaves that complete file under its hidden
    // name, the one moment anything can stay behind.
    bool place();
    const Destination& destination() const { return destination_; }

private:
    bool createUnnamed();
    bool hide();
    std::string hiddenPath() const;
    void keepOwnerAndMode();
    bool nameUnnamed();
    bool nameHidden();

    Destination destination_;
    Existing existing_;
    SignalRemoval removal_; // ends after the destructor has removed the hidden file
    std::string hidden_;    // the file's name while it has one that is not the destination's
    Descriptor file_;
    bool unnamed_ = false;
};

// Writes all size bytes at offset, going on after a signal's interruption; false with errno set.
bool writeAllAt(int fd, const void* data, size_t size, uint64_t offset);
