// Putting a whole file at a path or nothing at all, by the rules of a safe save: written beside the file without
// a name where the system allows it, then put into place; in place only where the folder allows nothing else.
#include "filereplace.h"

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{

// Linux's own bound on the links one path may pass through.
constexpr int kMaxLinkDepth = 40;
constexpr int kNameAttempts = 100;
// A UTF-16 unit takes at most 3 bytes in UTF-8: with the dots and the random part, at most 178 of the 255 bytes
// a name may have.
constexpr int kNameKept = 56;

// A descriptor, closed once when it goes.
class Fd
{
public:
    explicit Fd(int fd = -1) : fd_(fd) {}
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    ~Fd() { close(); }

    int get() const { return fd_; }
    void reset(int fd)
    {
        close();
        fd_ = fd;
    }
    // The result of close(2): on some file systems the last write error only shows here.
    bool close()
    {
        const int fd = fd_;
        fd_ = -1;
        return fd < 0 || ::close(fd) == 0;
    }

private:
    int fd_;
};

// Calls make with names ".<name>.<random>" in the target's folder until one is free; the name it took, empty
// (errno set) when make failed otherwise. The name is cut so that a target name of the longest length a folder
// allows still leaves room for the rest.
template <typename Make> QByteArray atHiddenName(const QFileInfo& target, Make make)
{
    for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
        const QString name = QStringLiteral("%1/.%2.%3")
                                 .arg(target.absolutePath(), target.fileName().left(kNameKept))
                                 .arg(QRandomGenerator::global()->generate(), 8, 16, QLatin1Char('0'));
        const QByteArray encoded = QFile::encodeName(name);
        if (make(encoded.constData()))
            return encoded;
        if (errno != EEXIST)
            return QByteArray();
    }
    return QByteArray();
}

// The new contents while they are written: a file without a name in the target's folder (O_TMPFILE), which
// vanishes with the process however it ends, or where the system has none, one under a hidden name that is
// removed again unless it was put into place. Made with the permissions an ordinary new file gets.
class NewFile
{
public:
    NewFile() = default;
    NewFile(const NewFile&) = delete;
    NewFile& operator=(const NewFile&) = delete;
    ~NewFile()
    {
        fd_.close();
        if (!hidden_.isEmpty())
            ::unlink(hidden_.constData());
    }

    // False with errno set when no file can be made in the folder.
    bool create(const QFileInfo& target)
    {
        target_ = target;
#ifdef O_TMPFILE
        // Named later through /proc, so only where that is mounted.
        if (::access("/proc/self/fd", X_OK) == 0) {
            fd_.reset(
                ::open(QFile::encodeName(target.absolutePath()).constData(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666));
            unnamed_ = fd_.get() >= 0;
            // A file system without unnamed files answers one of these; anything else is the folder's answer.
            if (unnamed_ || (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL))
                return unnamed_;
        }
#endif
        hidden_ = atHiddenName(target, [this](const char* name) {
            fd_.reset(::open(name, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
            return fd_.get() >= 0;
        });
        return fd_.get() >= 0;
    }

    int fd() const
    {
        return fd_.get();
    }

    // Gives the written file the target's name, replacing what the name held. False with errno set.
    bool place(const QByteArray& target)
    {
        if (unnamed_ && !nameUnnamed(target))
            return false;
        const bool closed = fd_.close();
        if (hidden_.isEmpty())
            return closed;
        if (!closed || ::rename(hidden_.constData(), target.constData()) != 0)
            return false;
        hidden_.clear();
        return true;
    }

private:
    // Where the target does not exist, the file takes its name at once. A link cannot replace a name, so an
    // existing target is replaced by a hidden name renamed over it: a process killed between the two calls
    // leaves that hidden, complete file behind, the one moment a save can.
    bool nameUnnamed(const QByteArray& target)
    {
        const QByteArray self = "/proc/self/fd/" + QByteArray::number(fd_.get());
        const auto linkTo = [&self](const char* name) {
            return ::linkat(AT_FDCWD, self.constData(), AT_FDCWD, name, AT_SYMLINK_FOLLOW) == 0;
        };
        if (linkTo(target.constData())) {
            unnamed_ = false;
            return true;
        }
        if (errno != EEXIST)
            return false;
        hidden_ = atHiddenName(target_, linkTo);
        unnamed_ = false;
        return !hidden_.isEmpty();
    }

    QFileInfo target_;
    Fd fd_;
    bool unnamed_ = false;
    QByteArray hidden_;
};

bool writeAll(int fd, const QByteArray& contents)
{
    const char* next = contents.constData();
    qsizetype left = contents.size();
    while (left > 0) {
        const ssize_t written = ::write(fd, next, size_t(left));
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        next += written;
        left -= written;
    }
    return true;
}

// The replaced file keeps its owner where the caller may give it (root), its group where the caller belongs to
// it, and who may read and write it. The mode comes last: a change of owner clears the set-ID bits.
void keepOwnerAndMode(int fd, const struct stat& existing)
{
    if (::fchown(fd, existing.st_uid, existing.st_gid) != 0 && ::fchown(fd, uid_t(-1), existing.st_gid) != 0) {
        // Neither can be given: the file stays the caller's, as a new one would be.
    }
    (void)::fchmod(fd, existing.st_mode & 07777);
}

// The existing file written over, for a folder in which the caller may not replace it. Not atomic: the space is
// taken first, so that a full disk finds the file as it was, but a write that fails later leaves it changed.
bool writeInPlace(const QByteArray& target, const QByteArray& contents)
{
    // Non-blocking, so that a pipe put there meanwhile is refused instead of waited on.
    Fd file(::open(target.constData(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    struct stat opened;
    if (file.get() < 0 || ::fstat(file.get(), &opened) != 0 || !S_ISREG(opened.st_mode))
        return false;
#ifdef FALLOC_FL_KEEP_SIZE
    if (!contents.isEmpty() && ::fallocate(file.get(), FALLOC_FL_KEEP_SIZE, 0, off_t(contents.size())) != 0 &&
        errno != EOPNOTSUPP && errno != ENOSYS)
        return false;
#endif
    return writeAll(file.get(), contents) && ::ftruncate(file.get(), off_t(contents.size())) == 0 &&
           ::fsync(file.get()) == 0 && file.close();
}

} // namespace

QString replacementTarget(const QString& path)
{
    QFileInfo target(path);
    for (int depth = 0; target.isSymLink(); ++depth) {
        if (depth == kMaxLinkDepth)
            return QString();
        target.setFile(target.symLinkTarget());
    }
    if (target.fileName().isEmpty() || (target.exists() && !target.isFile()))
        return QString();
    return target.absoluteFilePath();
}

bool replaceFile(const QString& path, const QByteArray& contents)
{
    const QString target = replacementTarget(path);
    if (target.isEmpty())
        return false;
    const QByteArray targetName = QFile::encodeName(target);
    struct stat existing;
    const bool exists = ::stat(targetName.constData(), &existing) == 0;
    // A file the caller may not write is not replaced either, even where the folder would allow it.
    if (exists && ::faccessat(AT_FDCWD, targetName.constData(), W_OK, AT_EACCESS) != 0)
        return false;
    NewFile file;
    if (!file.create(QFileInfo(target)))
        return exists && errno == EACCES && writeInPlace(targetName, contents);
    if (exists)
        keepOwnerAndMode(file.fd(), existing);
    // Synced before it takes the name, so that the name never stands for a file whose data is not yet on the disk.
    if (!writeAll(file.fd(), contents) || ::fsync(file.fd()) != 0)
        return false;
    if (file.place(targetName))
        return true;
    // In a folder with the sticky bit only the file's owner may replace it; whoever may write it still may.
    return exists && (errno == EPERM || errno == EACCES) && writeInPlace(targetName, contents);
}
