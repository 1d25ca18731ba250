// Scaling a decoded frame down to a long-side limit.
#include "framescale.h"

#include <QColorSpace>
#include <QRgba64>

#include <algorithm>

namespace
{

// The metadata QImage::scaled carries over from its source, so that a saved file is the same either way.
void copyMetadata(const QImage& from, QImage* to)
{
    to->setDotsPerMeterX(from.dotsPerMeterX());
    to->setDotsPerMeterY(from.dotsPerMeterY());
    to->setDevicePixelRatio(from.devicePixelRatio());
    to->setColorSpace(from.colorSpace());
    for (const QString& key : from.textKeys())
        to->setText(key, from.text(key));
}

// Whether QImage::scaled takes its box filter from source to target size. It does when the target is less
// than half the source on a side or the source has 2^20 pixels or more; otherwise it paints the image with a
// bilinear filter, whose result differs between RGBA64 and RGBX64. A side that rounds to 0 is no scale at all
// to Qt and goes the painted way too. The test mirrors Qt's own, size for size.
bool scalesWithBoxFilter(QSize source, QSize target)
{
    if (target.isEmpty())
        return false;
    const qint64 ws = source.width();
    const qint64 hs = source.height();
    const qint64 wd = qRound(double(target.width()) / double(ws) * double(ws));
    const qint64 hd = qRound(double(target.height()) / double(hs) * double(hs));
    return wd * 2 < ws || hd * 2 < hs || ws * hs >= (qint64(1) << 20);
}

} // namespace

bool isOpaqueRgba64(const QImage& image)
{
    if (image.format() != QImage::Format_RGBA64)
        return false;
    // One AND over the raw pixel words, with the sizes read once: the loop stays as fast as reading the memory.
    const int width = image.width();
    const int height = image.height();
    quint64 all = ~quint64(0);
    for (int y = 0; y < height; ++y) {
        const auto* line = reinterpret_cast<const quint64*>(image.constScanLine(y));
        for (int x = 0; x < width; ++x)
            all &= line[x];
    }
    return QRgba64::fromRgba64(all).alpha() == 65535;
}

QImage fitToMaxSide(const QImage& image, int maxSide)
{
    if (maxSide < 1 || std::max(image.width(), image.height()) <= maxSide)
        return image;
    const QSize box(maxSide, maxSide);
    if (!scalesWithBoxFilter(image.size(), image.size().scaled(box, Qt::KeepAspectRatio)) || !isOpaqueRgba64(image))
        return image.scaled(box, Qt::KeepAspectRatio, Qt::SmoothTransformation);

    // Qt's box filter first converts an RGBA64 image into a premultiplied copy of the whole frame. Opaque pixels
    // are already their own premultiplied form, and Qt filters RGBX64 straight from the source with the same
    // arithmetic, so a read-only RGBX64 view of the pixels gives the same bytes without that copy.
    const QImage view(image.constBits(), image.width(), image.height(), image.bytesPerLine(), QImage::Format_RGBX64);
    QImage scaled = view.scaled(box, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    scaled.reinterpretAsFormat(QImage::Format_RGBA64);
    copyMetadata(image, &scaled);
    return scaled;
}
