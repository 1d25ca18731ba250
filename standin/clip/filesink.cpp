// Output of a clip into a new file beside its destination, put into place only when complete.
#include "filesink.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <random>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace standin
{

namespace
{

constexpr size_t kBufferSize = 4 << 20;
// Linux's own bound on the links one path may pass through.
constexpr int kMaxLinkDepth = 40;

QString systemError()
{
    return QString::fromLocal8Bit(std::strerror(errno));
}

// Six letters or digits, as mkstemp() would choose; the file is made with the usual 0666 less the umask.
std::string randomSuffix(std::random_device& seed)
{
    static const char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    std::string suffix(6, 'x');
    for (char& c : suffix)
        c = kLetters[seed() % (sizeof kLetters - 1)];
    return suffix;
}

// The message for a write that failed with errno.
QString cannotWrite(const QString& destination)
{
    return QStringLiteral("cannot write %1: %2").arg(destination, systemError());
}

// ".NAME." in the target's folder, to which a random suffix is added.
std::string hiddenBase(const QByteArray& target)
{
    const QFileInfo info(QFile::decodeName(target));
    return QFile::encodeName(info.absolutePath() + "/." + info.fileName() + ".").toStdString();
}

bool writeAll(int fd, const uint8_t* data, size_t size, uint64_t offset)
{
    while (size > 0) {
        const ssize_t n = ::pwrite(fd, data, size, off_t(offset));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        data += n;
        size -= size_t(n);
        offset += uint64_t(n);
    }
    return true;
}

} // namespace

FileSink::FileSink(const QString& destination, Existing existing) : destination_(destination), existing_(existing) {}

FileSink::~FileSink()
{
    if (fd_ >= 0)
        ::close(fd_);
    if (!hiddenPath_.empty())
        ::unlink(hiddenPath_.c_str());
}

bool FileSink::create(QString* error)
{
    if (!resolve(error) || !openBeside(error))
        return false;
    if (replacing_) {
        // The owner where the caller may give it (root), the group where the caller belongs to it, then the
        // mode: a change of owner clears the set-ID bits.
        if (::fchown(fd_, replaced_.st_uid, replaced_.st_gid) != 0 &&
            ::fchown(fd_, uid_t(-1), replaced_.st_gid) != 0) {
            // Neither can be given: the file stays the writer's, as a new one would be.
        }
        (void)::fchmod(fd_, replaced_.st_mode & 07777);
    }
    buffer_.reserve(kBufferSize);
    return true;
}

// The file the destination's links lead to, which must be a regular file or free.
bool FileSink::resolve(QString* error)
{
    QFileInfo info(destination_);
    for (int depth = 0; info.isSymLink(); ++depth) {
        if (depth == kMaxLinkDepth) {
            errno = ELOOP;
            *error = cannotWrite(destination_);
            return false;
        }
        info.setFile(info.symLinkTarget());
    }
    if (info.isDir() || (info.exists() && !info.isFile())) {
        *error = QString::fromLatin1(info.isDir() ? "%1 is a directory" : "%1 is not a regular file").arg(destination_);
        return false;
    }
    target_ = QFile::encodeName(info.absoluteFilePath());
    folder_ = QFile::encodeName(info.absolutePath());
    replacing_ = ::stat(target_.constData(), &replaced_) == 0;
    if (replacing_ && existing_ == Existing::Refuse)
        errno = EEXIST;
    // As a safe save does: a file the caller may not write is not replaced either.
    else if (!replacing_ || ::faccessat(AT_FDCWD, target_.constData(), W_OK, AT_EACCESS) == 0)
        return true;
    *error = cannotWrite(destination_);
    return false;
}

bool FileSink::openBeside(QString* error)
{
#ifdef O_TMPFILE
    // Named later through /proc, so only where that is mounted.
    if (::access("/proc/self/fd", X_OK) == 0) {
        fd_ = ::open(folder_.constData(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0666);
        unnamed_ = fd_ >= 0;
        // A file system without unnamed files answers one of these; anything else is the folder's answer.
        if (!unnamed_ && errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) {
            *error = cannotWrite(destination_);
            return false;
        }
    }
#endif
    if (fd_ < 0 && !hide(hiddenBase(target_))) {
        *error = cannotWrite(destination_);
        return false;
    }
    return true;
}

// A hidden name beside the target: a new file open in fd_, or a second name of the unnamed file in fd_.
bool FileSink::hide(const std::string& base)
{
    std::random_device seed;
    for (int attempt = 0; attempt < 16; ++attempt) {
        const std::string path = base + randomSuffix(seed);
        const bool made =
            unnamed_ ? removal_.link(fd_, path) : (fd_ = removal_.create(path, O_RDWR | O_CLOEXEC, 0666)) >= 0;
        if (made) {
            hiddenPath_ = path;
            return true;
        }
        if (errno != EEXIST)
            return false;
    }
    return false;
}

bool FileSink::fail(const QString& what)
{
    if (failure_.isEmpty())
        failure_ = QStringLiteral("cannot write %1: %2").arg(destination_, what);
    return false;
}

bool FileSink::flush()
{
    if (!failure_.isEmpty())
        return false;
    if (buffer_.empty())
        return true;
    if (!writeAll(fd_, buffer_.data(), buffer_.size(), written_))
        return fail(systemError());
    written_ += buffer_.size();
    buffer_.clear();
    return true;
}

bool FileSink::append(const void* data, size_t size)
{
    if (fd_ < 0 || !failure_.isEmpty())
        return false;
    const auto* p = static_cast<const uint8_t*>(data);
    if (buffer_.size() + size > kBufferSize && !flush())
        return false;
    if (size >= kBufferSize) {
        if (!writeAll(fd_, p, size, written_))
            return fail(systemError());
        written_ += size;
        return true;
    }
    buffer_.insert(buffer_.end(), p, p + size);
    return true;
}

bool FileSink::patch(uint64_t offset, const void* data, size_t size)
{
    if (fd_ < 0 || !flush())
        return false;
    if (offset + size > written_)
        return fail(QStringLiteral("patch outside the written data"));
    if (!writeAll(fd_, static_cast<const uint8_t*>(data), size, offset))
        return fail(systemError());
    return true;
}

bool FileSink::commit(QString* error)
{
    if (fd_ < 0 || !flush()) {
        *error = failure_.isEmpty() ? QStringLiteral("cannot write %1").arg(destination_) : failure_;
        return false;
    }
    // On some file systems the last write error only shows at close(2), so a named file is closed before it
    // takes the destination's name; an unnamed one can be named only while it is open (and such file systems
    // have no unnamed files).
    const bool done = (unnamed_ || ::close(std::exchange(fd_, -1)) == 0) && name();
    if (!done)
        *error = cannotWrite(destination_);
    if (fd_ >= 0)
        ::close(std::exchange(fd_, -1));
    return done;
}

// Gives the written file the target's name. A link never replaces a name: an unnamed file that is to replace
// one gets a hidden name first and is renamed over it, and a process killed between the two calls leaves that
// complete file under its hidden name, the one moment anything can stay behind.
bool FileSink::name()
{
    if (unnamed_) {
        const std::string self = "/proc/self/fd/" + std::to_string(fd_);
        if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, target_.constData(), AT_SYMLINK_FOLLOW) == 0)
            return true;
        if (errno != EEXIST || existing_ == Existing::Refuse || !hide(hiddenBase(target_)))
            return false;
    }
    // A new name only, for a clip that must not replace one made meanwhile: link(2) never replaces.
    const bool placed = existing_ == Existing::Refuse ? ::link(hiddenPath_.c_str(), target_.constData()) == 0
                                                      : ::rename(hiddenPath_.c_str(), target_.constData()) == 0;
    if (!placed)
        return false;
    if (existing_ == Existing::Refuse)
        ::unlink(hiddenPath_.c_str());
    hiddenPath_.clear();
    removal_.release();
    return true;
}

} // namespace standin
