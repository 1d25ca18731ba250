// Where a write to a path lands: the kernel walks the path, and only the name of what it found is read back.
#include "platform/destination.h"

#include "platform/descriptor.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <memory>

#include <fcntl.h>

namespace
{

// Linux's own bound on the links one path may pass through.
constexpr int kMaxLinks = 40;

// What a link or a descriptor names, empty (errno set) when it cannot be read.
std::string readLinkText(const std::string& link)
{
    std::string text(PATH_MAX, '\0');
    const ssize_t length = ::readlink(link.c_str(), text.data(), text.size());
    if (length < 0)
        return std::string();
    if (size_t(length) == text.size()) {
        errno = ENAMETOOLONG;
        return std::string();
    }
    text.resize(size_t(length));
    return text;
}

// The real path of the file open in fd: through /proc where it is mounted, else the C library's own reading.
std::string realPathOf(int fd, const std::string& path)
{
    const std::string named = readLinkText("/proc/self/fd/" + std::to_string(fd));
    if (!named.empty() && named.front() == '/')
        return named;
    const std::unique_ptr<char, decltype(&std::free)> real(::realpath(path.c_str(), nullptr), &std::free);
    return real ? std::string(real.get()) : std::string();
}

// The folder and the last name of a path; the folder is "." for a bare name and "/" at the root.
void split(const std::string& path, std::string* folder, std::string* name)
{
    const size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) {
        *folder = ".";
        *name = path;
        return;
    }
    *folder = slash == 0 ? "/" : path.substr(0, slash);
    *name = path.substr(slash + 1);
}

bool sameFile(const struct stat& a, const struct stat& b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

enum class Step { Found, LookAgain, Failed };

// What the kernel reached at path, open in found: named by its real path, which must still lead to it.
Step describe(const Descriptor& found, const std::string& path, Destination* out)
{
    struct stat file;
    if (::fstat(found.get(), &file) != 0)
        return Step::Failed;
    const std::string real = realPathOf(found.get(), path);
    if (real.empty())
        return Step::Failed;
    split(real, &out->folder, &out->name);
    struct stat named;
    // Renamed or removed since the walk: the walk is made again.
    if (::lstat(real.c_str(), &named) != 0 || !sameFile(named, file))
        return Step::LookAgain;
    out->file = file;
    out->kind = S_ISREG(file.st_mode)   ? Destination::Kind::File
                : S_ISDIR(file.st_mode) ? Destination::Kind::Folder
                                        : Destination::Kind::Other;
    return Step::Found;
}

// Nothing at the end of the walk to path: its last name is free, or a link the kernel followed to nothing, whose
// text then becomes the next path.
Step freeOrLink(const std::string& path, Destination* out, std::string* next)
{
    std::string folderPath, name;
    split(path, &folderPath, &name);
    if (name.empty() || name == "." || name == "..") {
        errno = EISDIR;
        return Step::Failed;
    }
    const Descriptor folder(::open(folderPath.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!folder.valid())
        return Step::Failed;
    const std::string realFolder = realPathOf(folder.get(), folderPath);
    if (realFolder.empty())
        return Step::Failed;
    const std::string inFolder = realFolder == "/" ? realFolder + name : realFolder + "/" + name;
    struct stat there;
    if (::lstat(inFolder.c_str(), &there) != 0) {
        if (errno != ENOENT)
            return Step::Failed;
        out->kind = Destination::Kind::Free;
        out->folder = realFolder;
        out->name = name;
        return Step::Found;
    }
    if (!S_ISLNK(there.st_mode))
        return Step::LookAgain; // made meanwhile
    const std::string text = readLinkText(inFolder);
    if (text.empty())
        return errno == ENOENT || errno == EINVAL ? Step::LookAgain : Step::Failed;
    *next = text.front() == '/' ? text : realFolder + "/" + text;
    return Step::LookAgain;
}

} // namespace

bool findDestination(const std::string& path, Destination* found)
{
    if (path.empty() || path.find('\0') != std::string::npos) {
        errno = EINVAL;
        return false;
    }
    std::string current = path;
    for (int walk = 0; walk <= kMaxLinks; ++walk) {
        const Descriptor reached(::open(current.c_str(), O_PATH | O_CLOEXEC));
        if (!reached.valid() && errno != ENOENT)
            return false;
        std::string next = current;
        const Step step = reached.valid() ? describe(reached, current, found) : freeOrLink(current, found, &next);
        if (step != Step::LookAgain)
            return step == Step::Found;
        current = next;
    }
    errno = ELOOP;
    return false;
}
