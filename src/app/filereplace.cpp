// Putting a whole file at a path or nothing at all: written beside it, then renamed into place.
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

// The descriptor of the temporary file, closed once when it goes.
class TemporaryFd
{
public:
    explicit TemporaryFd(int fd) : fd_(fd) {}
    TemporaryFd(const TemporaryFd&) = delete;
    TemporaryFd& operator=(const TemporaryFd&) = delete;
    ~TemporaryFd() { close(); }

    int get() const { return fd_; }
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

// A new file of a name nobody uses, ".<name>.<random>" in the target's folder, made with the permissions an
// ordinary new file gets; -1 when none can be made there. The name is cut so that a target name of the
// longest length a folder allows still leaves room for the rest.
int createHidden(const QFileInfo& target, QByteArray* created)
{
    for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
        const QString name = QStringLiteral("%1/.%2.%3")
                                 .arg(target.absolutePath(), target.fileName().left(kNameKept))
                                 .arg(QRandomGenerator::global()->generate(), 8, 16, QLatin1Char('0'));
        const QByteArray encoded = QFile::encodeName(name);
        const int fd = ::open(encoded.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd >= 0) {
            *created = encoded;
            return fd;
        }
        if (errno != EEXIST)
            return -1;
    }
    return -1;
}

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

// The replaced file keeps who may read and write it; a new one has what open(2) gave it.
void keepPermissions(int fd, const QByteArray& target)
{
    struct stat existing;
    if (::stat(target.constData(), &existing) == 0)
        (void)::fchmod(fd, existing.st_mode & 07777);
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
    QByteArray temporaryName;
    TemporaryFd file(createHidden(QFileInfo(target), &temporaryName));
    if (file.get() < 0)
        return false;
    keepPermissions(file.get(), targetName);
    // Synced before the rename, so that the name never stands for a file whose data is not yet on the disk.
    const bool complete = writeAll(file.get(), contents) && ::fsync(file.get()) == 0;
    if (file.close() && complete && ::rename(temporaryName.constData(), targetName.constData()) == 0)
        return true;
    ::unlink(temporaryName.constData());
    return false;
}
