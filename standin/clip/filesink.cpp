// Output of a clip into a new file beside its destination, put into place only when complete.
#include "clip/filesink.h"

#include <QFile>

#include <cerrno>
#include <cstring>

namespace standin
{

namespace
{

// 4 MiB. Smaller appends are gathered up to this size; anything as large goes to the file
// directly.
constexpr size_t kBufferSize = 4 << 20;

// Reads errno, so it has to be called before anything else that may change it.
QString systemError()
{
    return QString::fromLocal8Bit(std::strerror(errno));
}

// The message for a write that failed with errno.
QString cannotWrite(const QString& destination)
{
    return QStringLiteral("cannot write %1: %2").arg(destination, systemError());
}

} // namespace

// Touches nothing on disk; until create() succeeds, append(), patch() and commit() return false.
FileSink::FileSink(const QString& destination, Existing existing) : destination_(destination), existing_(existing) {}

bool FileSink::create(QString* error)
{
    // The name's bytes whole, a NUL among them too, which then names no file.
    const QByteArray name = QFile::encodeName(destination_);
    Destination found;
    if (!findDestination(std::string(name.constData(), size_t(name.size())), &found)) {
        *error = cannotWrite(destination_);
        return false;
    }
    if (found.kind == Destination::Kind::Folder || found.kind == Destination::Kind::Other) {
        *error = QString::fromLatin1(found.kind == Destination::Kind::Folder ? "%1 is a directory"
                                                                             : "%1 is not a regular file")
                     .arg(destination_);
        return false;
    }
    file_ = std::make_unique<ReplacementFile>(std::move(found), existing_);
    if (!file_->create()) {
        *error = cannotWrite(destination_);
        // Dropping the file marks the sink as not open, which is what the other methods test.
        file_.reset();
        return false;
    }
    buffer_.reserve(kBufferSize);
    return true;
}

// Keeps the first reason, as later failures tend to follow from it. Returns false so that callers
// can return its result directly.
bool FileSink::fail(const QString& what)
{
    if (failure_.isEmpty())
        failure_ = QStringLiteral("cannot write %1: %2").arg(destination_, what);
    return false;
}

bool FileSink::flush()
{
    // A failure is final: no further data goes out after it, and commit() cannot put an incomplete
    // file into place.
    if (!failure_.isEmpty())
        return false;
    if (buffer_.empty())
        return true;
    if (!file_->write(buffer_.data(), buffer_.size(), written_))
        return fail(systemError());
    written_ += buffer_.size();
    buffer_.clear();
    return true;
}

bool FileSink::append(const void* data, size_t size)
{
    if (!file_ || !failure_.isEmpty())
        return false;
    const auto* p = static_cast<const uint8_t*>(data);
    // Bytes already buffered go out before data that does not fit beside them, which keeps the
    // file in order. With 3 MiB waiting, an append of 2 MiB flushes first and is then buffered.
    if (buffer_.size() + size > kBufferSize && !flush())
        return false;
    // The buffer is empty here, since anything in it would have pushed the sum over the limit and
    // been flushed, so written_ is the right place for this data.
    if (size >= kBufferSize) {
        if (!file_->write(p, size, written_))
            return fail(systemError());
        written_ += size;
        return true;
    }
    buffer_.insert(buffer_.end(), p, p + size);
    return true;
}

bool FileSink::patch(uint64_t offset, const void* data, size_t size)
{
    // The bytes to overwrite may still be in the buffer, so they are brought into the file first.
    // written_ stays unchanged, and later appends go on at the end.
    if (!file_ || !flush())
        return false;
    if (offset + size > written_)
        return fail(QStringLiteral("patch outside the written data"));
    if (!file_->write(data, size, offset))
        return fail(systemError());
    return true;
}

bool FileSink::commit(QString* error)
{
    if (!file_ || !flush()) {
        *error = failure_.isEmpty() ? QStringLiteral("cannot write %1").arg(destination_) : failure_;
        return false;
    }
    const bool placed = file_->place();
    // The message is made before the reset below, because closing the file could change errno.
    if (!placed)
        *error = cannotWrite(destination_);
    file_.reset();
    return placed;
}

} // namespace standin
