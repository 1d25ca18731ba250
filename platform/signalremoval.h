// Removal of the hidden files of replacements being written when SIGINT, SIGTERM or SIGHUP ends the process.
#pragma once

#include <functional>
#include <string>

#include <sys/types.h>

// Installs handlers for SIGINT, SIGTERM and SIGHUP (unless the process ignores them) that unlink every temporary file
// registered through SignalRemoval, then end the process by the signal's default action. Only a program calls
// this (brawhelper for its saves, brawclip); the SDK library never changes its host's signal handling, and
// without the handlers SignalRemoval registers nothing. A program whose own handlers end it on these signals
// does not call it.
void removeTemporaryFilesOnSignal();

// One temporary file that the handlers remove while it is registered.
class SignalRemoval
{
public:
    SignalRemoval() = default;
    ~SignalRemoval() { release(); }
    SignalRemoval(const SignalRemoval&) = delete;
    SignalRemoval& operator=(const SignalRemoval&) = delete;

    // Creates path with open(path, O_CREAT | O_EXCL | flags, mode) and registers it, with the watched signals
    // held back in this thread in between, so that no signal finds the file created and not yet registered.
    // The descriptor, or -1 with errno set.
    int create(const std::string& path, int flags, mode_t mode);
    // The same for a new name path of the open file fd (linked through /proc); false with errno set.
    bool link(int fd, const std::string& path);
    // Ends the registration; whoever owns the file has renamed or removed it by then.
    void release();

private:
    int make(const std::string& path, const std::function<int()>& makePath);

    int slot_ = -1;
};
