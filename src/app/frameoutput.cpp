// Streaming a frame's pixel block and saving a frame as an image file.
#include "frameoutput.h"

#include "messages.h"
#include "reply.h"

#include <QJsonObject>

#include <stdexcept>

void streamFrame(const QImage& image)
{
    const qsizetype bytes = image.sizeInBytes();
    reply(QJsonObject{{"bytes", double(bytes)}, {"height", image.height()}, {"width", image.width()}});
    // Rows of a 16-bit RGBA image are width * 8 bytes with no padding, so the buffer is the block as it stands.
    writeBlock(image.constBits(), size_t(bytes));
}

void saveFrame(const QImage& image, const QString& path)
{
    if (!image.save(path))
        throw std::runtime_error(kCannotSaveFrame);
    reply(QJsonObject{{"saved", true}});
}
