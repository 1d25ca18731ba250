// A whole new file at a destination or nothing at all: an unnamed file beside it, linked into place when complete.
#include "platform/replacefile.h"

#include <cerrno>
#include <cstdio>
#include <random>
#include <utility>

#include <fcntl.h>
#include <unistd.h>

namespace
{

constexpr int kNameAttempts = 100;
// With the dots and the random part, a hidden name stays within the 255 bytes a name may have.
constexpr size_t kNameKept = 200;

// The first bytes of a name, never cut inside one UTF-8 character.
std::string nameStart(const std::string& name)
{
    if (name.size() <= kNameKept)
        return name;
    size_t end = kNameKept;
    while (end > 0 && (static_cast<unsigned char>(name[end]) & 0xC0) == 0x80)
        --end;
    return name.substr(0, end);
}

} // namespace

ReplacementFile::ReplacementFile(Destination destination, Existing existing)
    : destination_(std::move(destination)), existing_(existing)
{
}

ReplacementFile::~ReplacementFile()
{
    file_.close();
    if (!hidden_.empty())
        ::unlink(hidden_.c_str());
}

bool ReplacementFile::create()
{
    if (destination_.kind != Destination::Kind::File && destination_.kind != Destination::Kind::Free) {
        errno = destination_.kind == Destination::Kind::Folder ? EISDIR : EINVAL;
        return false;
    }
    const bool exists = destination_.kind == Destination::Kind::File;
    if (exists && existing_ == Existing::Refuse) {
        errno = EEXIST;
        return false;
    }
    if (exists && ::faccessat(AT_FDCWD, destination_.path().c_str(), W_OK, AT_EACCESS) != 0)
        return false;
    // A file system without unnamed files answers one of these; anything else is the folder's own answer.
    if (!createUnnamed() && (!(errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL) || !hide()))
        return false;
    if (exists)
        keepOwnerAndMode();
    return true;
}

bool ReplacementFile::createUnnamed()
{
#ifdef O_TMPFILE
    // Named later through /proc, so only where that is mounted.
    if (::access("/proc/self/fd", X_OK) == 0) {
        file_.reset(::open(destination_.folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0666));
        unnamed_ = file_.valid();
        return unnamed_;
    }
#endif
    errno = EOPNOTSUPP;
    return false;
}

// ".NAME.XXXXXXXX" beside the destination, with eight random hexadecimal digits.
std::string ReplacementFile::hiddenPath() const
{
    static thread_local std::random_device seed;
    char random[9];
    std::snprintf(random, sizeof random, "%08x", unsigned(seed()));
    Destination hidden = destination_;
    hidden.name = "." + nameStart(destination_.name) + "." + random;
    return hidden.path();
}

// A hidden name for the file: a new file open in file_, or a second name of the unnamed one.
bool ReplacementFile::hide()
{
    for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
        const std::string candidate = hiddenPath();
        bool made = false;
        if (unnamed_) {
            made = removal_.link(file_.get(), candidate);
        } else {
            file_.reset(removal_.create(candidate, O_RDWR | O_CLOEXEC, 0666));
            made = file_.valid();
        }
        if (made) {
            hidden_ = candidate;
            return true;
        }
        if (errno != EEXIST)
            return false;
    }
    return false;
}

// The owner where the caller may give it (root), the group where the caller belongs to it, then the mode: a
// change of owner clears the set-ID bits.
void ReplacementFile::keepOwnerAndMode()
{
    const struct stat& old = destination_.file;
    if (::fchown(file_.get(), old.st_uid, old.st_gid) != 0 && ::fchown(file_.get(), uid_t(-1), old.st_gid) != 0) {
        // Neither can be given: the file stays the caller's, as a new one would be.
    }
    (void)::fchmod(file_.get(), old.st_mode & 07777);
}

bool ReplacementFile::write(const void* data, size_t size, uint64_t offset)
{
    return writeAllAt(file_.get(), data, size, offset);
}

bool ReplacementFile::place()
{
    if (!file_.valid()) {
        errno = EBADF;
        return false;
    }
    return unnamed_ ? nameUnnamed() : nameHidden();
}

// Where the name is free, the file takes it at once.
bool ReplacementFile::nameUnnamed()
{
    const std::string self = "/proc/self/fd/" + std::to_string(file_.get());
    if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, destination_.path().c_str(), AT_SYMLINK_FOLLOW) == 0) {
        unnamed_ = false;
        return file_.close();
    }
    if (errno != EEXIST || existing_ == Existing::Refuse || !hide())
        return false;
    unnamed_ = false;
    return nameHidden();
}

// Closed before it takes the name: on some file systems the last write error shows only at close(2).
bool ReplacementFile::nameHidden()
{
    if (!file_.close())
        return false;
    // A new name only, for a file that must not replace one made meanwhile: link(2) never replaces.
    const std::string target = destination_.path();
    const bool placed = existing_ == Existing::Refuse ? ::link(hidden_.c_str(), target.c_str()) == 0
                                                      : ::rename(hidden_.c_str(), target.c_str()) == 0;
    if (!placed)
        return false;
    if (existing_ == Existing::Refuse)
        ::unlink(hidden_.c_str());
    hidden_.clear();
    removal_.release();
    return true;
}

bool writeAllAt(int fd, const void* data, size_t size, uint64_t offset)
{
    const auto* next = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t written = ::pwrite(fd, next, size, off_t(offset));
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0) {
            if (written == 0)
                errno = EIO;
            return false;
        }
        next += written;
        size -= size_t(written);
        offset += uint64_t(written);
    }
    return true;
}
