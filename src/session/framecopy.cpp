// The copy of a processed image's pixels out of the SDK's buffer.
#include "framecopy.h"

#include <cstring>

QImage copyFramePixels(const void* pixels, uint32_t width, uint32_t height, QImage spare)
{
    const QSize size{int(width), int(height)};
    const qsizetype rowBytes = qsizetype(width) * 8;
    QImage copy;
    if (spare.isDetached() && spare.size() == size && spare.format() == QImage::Format_RGBA64 &&
        spare.bytesPerLine() == rowBytes)
        copy = std::move(spare);
    else
        copy = QImage(size, QImage::Format_RGBA64);
    if (copy.isNull())
        return copy;
    // RGBA64 rows need no padding, so the image's buffer is the packed rows end to end.
    std::memcpy(copy.bits(), pixels, size_t(rowBytes) * height);
    return copy;
}
