// Where a write to a path lands, found as the kernel finds it for an open() of that path by this process.
#pragma once

#include <string>

#include <sys/stat.h>

// The file a destination names, after every link on the way. The kernel walks the path (an O_PATH open), so its
// own checks decide which links may be followed: search permission, the bound on links, and fs.protected_symlinks,
// which keeps a privileged process from writing through a link another user planted in a sticky world-writable
// folder such as /tmp. Only the name of what it found is read back (/proc/self/fd); the text of a link is read
// here only for a link that leads nowhere yet, after the kernel agreed to follow it. On macOS, which has no
// O_PATH, open(O_EVTONLY) and fcntl(F_GETPATH) take their place.
struct Destination {
    enum class Kind { Free, File, Folder, Other };

    Kind kind = Kind::Free;
    std::string folder; // the real path of the folder the name is in: no link anywhere in it
    std::string name;   // the file's own name there, never a link
    struct stat file {
    }; // what stands there, for every kind but Free

    std::string path() const { return folder == "/" ? folder + name : folder + "/" + name; }
};

// False with errno set when the path cannot name a file (empty, a NUL inside it: EINVAL; a name ending in "/":
// EISDIR), when a folder on the way is missing (ENOENT) or not a folder (ENOTDIR), when the kernel refuses the
// walk (EACCES: a folder that may not be searched, or a link it will not follow), or when the links go round
// in circles (ELOOP).
bool findDestination(const std::string& path, Destination* found);
