// Streaming a frame's pixel block and saving a frame as an image file.
#include "app/interactive/frameoutput.h"

#include "app/files/filereplace.h"
#include "app/messages.h"
#include "app/output/reply.h"
#include "platform/qtimagepool.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QImageWriter>
#include <QJsonObject>

#include <optional>
#include <stdexcept>

void streamFrame(const QImage& image)
{
    const qsizetype bytes = image.sizeInBytes();
    reply(QJsonObject{{"bytes", double(bytes)}, {"height", image.height()}, {"width", image.width()}});
    // Rows of a 16-bit RGBA image are width * 8 bytes with no padding, so the buffer is the block as it stands.
    writeBlock(image.constBits(), size_t(bytes));
}

namespace
{

// Qt maps PNG quality q to zlib level (100 - q) * 9 / 91, so 80 is level 1. At the default level 6 the deflate
// search takes about 2 s for a 16-bit 1080p frame; level 1 takes a fifth of that for a file about 8% larger.
// The pixels in the file are the same either way: PNG is lossless at every level.
constexpr int kPngQuality = 80;

// The whole image file, in the format the suffix names as Qt reads a file name's suffix; only the compression
// effort of PNG differs from Qt's default. Encoded in memory, so that no image library ever meets a failing
// write: some of them do not check one, others report it on standard error.
bool encodeImage(const QImage& image, const QString& path, QByteArray* file)
{
    const QByteArray format = QFileInfo(path).suffix().toLower().toLatin1();
    if (format.isEmpty())
        return false;
    QBuffer buffer(file);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    writer.setQuality(format == "png" ? kPngQuality : -1);
    return writer.write(image);
}

// A path whose characters have a UTF-8 form, so that the file gets the name that was asked for. A JSON string
// can hold a lone surrogate ("\ud800"), which has none: Qt would write U+FFFD in its place, another file.
bool nameHasBytes(const QString& path)
{
    return QFile::decodeName(QFile::encodeName(path)) == path;
}

} // namespace

void saveFrame(const QImage& image, const QString& path)
{
    QByteArray file;
    // The image writers convert large frames on Qt's thread pool: without a thread there the save fails
    // rather than hangs.
    const std::optional<Destination> destination =
        qtImageThreadsReady() && nameHasBytes(path) ? saveDestination(path) : std::nullopt;
    if (!destination || !encodeImage(image, path, &file) || !replaceFile(*destination, file))
        throw std::runtime_error(kCannotSaveFrame);
    reply(QJsonObject{{"saved", true}});
}
