// Reading a still and undoing the development over its pixels.
#include "source/stillsource.h"

#include "platform/qtimagepool.h"
#include "source/sensorsites.h"

#include <QColorSpace>
#include <QImageReader>

#include <algorithm>
#include <cmath>

namespace standin
{

bool isStill(const QString& path)
{
    // canRead() does not decode the whole picture, so readStill() can still fail on a path
    // accepted here.
    QImageReader reader(path);
    return reader.canRead();
}

bool readStill(const QString& path, QImage* image, QString* error)
{
    // The conversions and the scale below hand a large picture to Qt's thread pool.
    requireQtImageThreads();
    QImageReader reader(path);
    // Must be set before read(); a quarter turn swaps the picture's width and height.
    reader.setAutoTransform(true);
    // The limit is static in Qt and holds for every image reader in the process.
    QImageReader::setAllocationLimit(2048); // MB: a 16-bit picture of the largest clip size fits
    QImage read = reader.read();
    if (read.isNull()) {
        *error = QStringLiteral("cannot read %1 as a picture: %2").arg(path, reader.errorString());
        return false;
    }
    // Widened to 16 bits a channel first, so that the colour conversion does not round to 8. A
    // picture without a valid colour space is taken as sRGB already.
    read.convertTo(QImage::Format_RGBX64);
    if (read.colorSpace().isValid() && read.colorSpace() != QColorSpace(QColorSpace::SRgb))
        read.convertToColorSpace(QColorSpace(QColorSpace::SRgb));
    *image = read;
    return true;
}

SignalPlanes stillPlanes(const QImage& picture, uint32_t clipWidth, uint32_t clipHeight,
                         const InverseDevelopment& inverse)
{
    const double clipAspect = double(clipWidth) / clipHeight;
    const double baseWidth = std::min(double(picture.width()), picture.height() * clipAspect);
    // The closest view is baseWidth / kZoom wide and needs clipWidth pixels. An 8000x4500 picture
    // for a 1920x1080 clip gets 1.15 * 1920 / 8000 = 0.276 and becomes 2208x1242, whose closest
    // view is 1920 wide. The cap at 1 means a small picture is never enlarged.
    const double factor = std::min(1.0, PanZoom::kZoom * clipWidth / baseWidth);
    QImage scaled = picture;
    if (factor < 1)
        scaled = picture.scaled(std::max(1, int(std::lround(picture.width() * factor))),
                                std::max(1, int(std::lround(picture.height() * factor))), Qt::IgnoreAspectRatio,
                                Qt::SmoothTransformation);
    // The loop below relies on this layout of four 16-bit values a pixel, whatever format the
    // scaling returned.
    scaled.convertTo(QImage::Format_RGBX64);
    SignalPlanes p;
    p.width = uint32_t(scaled.width());
    p.height = uint32_t(scaled.height());
    for (auto& plane : p.plane)
        plane.resize(size_t(p.width) * p.height);
    forRowRanges(p.height, [&](uint32_t first, uint32_t end) {
        for (uint32_t y = first; y < end; ++y) {
            // constScanLine() never detaches the image, so several workers can read it at once.
            const auto* row = reinterpret_cast<const uint16_t*>(scaled.constScanLine(int(y)));
            for (uint32_t x = 0; x < p.width; ++x) {
                float s[3];
                inverse.signal(row + 4 * x, s);
                const size_t i = size_t(y) * p.width + x;
                p.plane[0][i] = s[0];
                p.plane[1][i] = s[1];
                p.plane[2][i] = s[2];
            }
        }
    });
    return p;
}

} // namespace standin
