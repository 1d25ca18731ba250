// Putting a whole file at a path or nothing at all, by the rules of a safe save: written beside the file without
// a name where the system allows it, synced, then put into place; in place only where the folder allows nothing
// else.
#include "app/files/filereplace.h"

#include "platform/replacefile.h"

#include <QFile>

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{

// The existing file written over, for a folder in which the caller may not replace it. Not atomic: the space is
// taken first, so that a full disk finds the file as it was, but a write that fails later leaves it changed.
bool writeInPlace(const std::string& target, const QByteArray& contents)
{
    // Non-blocking, so that a pipe put there meanwhile is refused instead of waited on.
    Descriptor file(::open(target.c_str(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    struct stat opened;
    if (!file.valid() || ::fstat(file.get(), &opened) != 0 || !S_ISREG(opened.st_mode))
        return false;
#ifdef FALLOC_FL_KEEP_SIZE
    if (!contents.isEmpty() && ::fallocate(file.get(), FALLOC_FL_KEEP_SIZE, 0, off_t(contents.size())) != 0 &&
        errno != EOPNOTSUPP && errno != ENOSYS)
        return false;
#endif
    return writeAllAt(file.get(), contents.constData(), size_t(contents.size()), 0) &&
           ::ftruncate(file.get(), off_t(contents.size())) == 0 && ::fsync(file.get()) == 0 && file.close();
}

} // namespace

std::optional<Destination> saveDestination(const QString& path)
{
    // Every byte of the name, a NUL among them too, which then names no file.
    const QByteArray name = QFile::encodeName(path);
    Destination found;
    if (!findDestination(std::string(name.constData(), size_t(name.size())), &found) ||
        (found.kind != Destination::Kind::File && found.kind != Destination::Kind::Free))
        return std::nullopt;
    return found;
}

bool replaceFile(const Destination& destination, const QByteArray& contents)
{
    const bool exists = destination.kind == Destination::Kind::File;
    ReplacementFile file(destination, ReplacementFile::Existing::Replace);
    // A folder the caller may not write: the file may still be.
    if (!file.create())
        return exists && errno == EACCES && writeInPlace(destination.path(), contents);
    // Synced before it takes the name, so that the name never stands for a file whose data is not yet on the disk.
    if (!file.write(contents.constData(), size_t(contents.size()), 0) || ::fsync(file.fd()) != 0)
        return false;
    if (file.place())
        return true;
    // In a folder with the sticky bit only the file's owner may replace it; whoever may write it still may.
    return exists && (errno == EPERM || errno == EACCES) && writeInPlace(destination.path(), contents);
}
