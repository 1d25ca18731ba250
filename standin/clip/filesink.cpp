// Output of a clip into a temporary file beside its destination, renamed into place only when complete.
#include "filesink.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <random>
#include <unistd.h>

namespace standin
{

namespace
{

constexpr size_t kBufferSize = 4 << 20;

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

FileSink::FileSink(const QString& destination) : destination_(destination) {}

FileSink::~FileSink()
{
    if (fd_ >= 0)
        ::close(fd_);
    if (!tempPath_.empty())
        ::unlink(tempPath_.c_str());
}

bool FileSink::create(QString* error)
{
    const QFileInfo info(destination_);
    if (info.isDir()) {
        *error = QStringLiteral("%1 is a directory").arg(destination_);
        return false;
    }
    const std::string base = QFile::encodeName(info.absolutePath() + "/." + info.fileName() + ".").toStdString();
    std::random_device seed;
    for (int attempt = 0; attempt < 16 && fd_ < 0; ++attempt) {
        const std::string path = base + randomSuffix(seed);
        fd_ = removal_.create(path, O_WRONLY | O_CLOEXEC, 0666);
        if (fd_ >= 0)
            tempPath_ = path;
        else if (errno != EEXIST)
            break;
    }
    if (fd_ < 0) {
        *error = QStringLiteral("cannot write %1: %2").arg(destination_, systemError());
        return false;
    }
    buffer_.reserve(kBufferSize);
    return true;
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
    const int fd = fd_;
    fd_ = -1;
    if (::close(fd) != 0) {
        *error = QStringLiteral("cannot write %1: %2").arg(destination_, systemError());
        return false;
    }
    const QByteArray target = QFile::encodeName(destination_);
    if (::rename(tempPath_.c_str(), target.constData()) != 0) {
        *error = QStringLiteral("cannot write %1: %2").arg(destination_, systemError());
        return false;
    }
    tempPath_.clear();
    removal_.release();
    return true;
}

} // namespace standin
