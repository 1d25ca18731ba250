// Scaling a decoded frame down to a long-side limit.
#include "session/framescale.h"

#include "platform/qtimagepool.h"
#include "session/bandrunner.h"

#include <QColorSpace>
#include <QRgba64>

#include <algorithm>
#include <new>
#include <vector>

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

// The AND of every pixel word in rows [firstRow, endRow), with the width read once so that the loop runs as fast
// as the memory can be read.
quint64 andOfRows(const QImage& image, int firstRow, int endRow)
{
    const int width = image.width();
    quint64 all = ~quint64(0);
    for (int y = firstRow; y < endRow; ++y) {
        const auto* line = reinterpret_cast<const quint64*>(image.constScanLine(y));
        for (int x = 0; x < width; ++x)
            all &= line[x];
    }
    return all;
}

// The alpha word of a pixel in a QImage's RGBA64 memory, whatever the machine's byte order.
constexpr quint64 kAlphaWord = QRgba64::fromRgba64(0, 0, 0, 65535);

// Qt's painted filter interpolates alpha like a colour: its 16-bit bilinear fetch truncates in each of its two
// passes, so between four opaque pixels it gives 65533, not 65535. A scale of an opaque frame is opaque, so the
// alpha words are set back; the colours stay as the filter gave them (Qt 6.4 returns straight RGBA64 here, and a
// premultiplied result with alpha 65535 has the same colour values).
void makeOpaque(QImage* image)
{
    if (image->format() != QImage::Format_RGBA64 && image->format() != QImage::Format_RGBA64_Premultiplied)
        return;
    const int width = image->width();
    for (int y = 0; y < image->height(); ++y) {
        auto* line = reinterpret_cast<quint64*>(image->scanLine(y));
        for (int x = 0; x < width; ++x)
            line[x] |= kAlphaWord;
    }
}

// Rows per band of the opacity check: a band of 2^18 pixels or more is worth a thread of its own.
constexpr qint64 kPixelsPerBand = qint64(1) << 18;
constexpr int kMaxBands = 8;

} // namespace

bool isOpaqueRgba64(const QImage& image)
{
    if (image.format() != QImage::Format_RGBA64)
        return false;
    // One thread reads a frame-sized buffer at a fraction of what the memory gives: large frames are read in
    // bands on the program's own helper threads.
    const int height = image.height();
    const int bands = int(
        std::clamp(qint64(image.width()) * height / kPixelsPerBand, qint64(1), qint64(std::min(kMaxBands, height))));
    std::vector<quint64> ands(size_t(bands), ~quint64(0));
    runBands(bands, [&](int band) {
        ands[size_t(band)] = andOfRows(image, height * band / bands, height * (band + 1) / bands);
    });
    quint64 all = ~quint64(0);
    for (const quint64 bandAnd : ands)
        all &= bandAnd;
    return QRgba64::fromRgba64(all).alpha() == 65535;
}

static QImage scaledToMaxSide(const QImage& image, int maxSide, std::optional<bool> opaque)
{
    const QSize box(maxSide, maxSide);
    if (!opaque)
        opaque = isOpaqueRgba64(image);
    if (!*opaque || image.format() != QImage::Format_RGBA64)
        return image.scaled(box, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    if (!scalesWithBoxFilter(image.size(), image.size().scaled(box, Qt::KeepAspectRatio))) {
        QImage scaled = image.scaled(box, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        makeOpaque(&scaled);
        return scaled;
    }

    // Qt's box filter first converts an RGBA64 image into a premultiplied copy of the whole frame. Opaque pixels
    // are already their own premultiplied form, and Qt filters RGBX64 straight from the source with the same
    // arithmetic, so a read-only RGBX64 view of the pixels gives the same bytes without that copy.
    const QImage view(image.constBits(), image.width(), image.height(), image.bytesPerLine(), QImage::Format_RGBX64);
    QImage scaled = view.scaled(box, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    scaled.reinterpretAsFormat(QImage::Format_RGBA64);
    copyMetadata(image, &scaled);
    return scaled;
}

QImage fitToMaxSide(const QImage& image, int maxSide, std::optional<bool> opaque)
{
    if (maxSide < 1 || std::max(image.width(), image.height()) <= maxSide)
        return image;
    // Qt's scale waits on its thread pool: without a thread there the frame fails rather than hangs.
    requireQtImageThreads();
    QImage scaled = scaledToMaxSide(image, maxSide, opaque);
    // Qt answers a buffer it cannot have with a null image, which must not pass for a frame.
    if (scaled.isNull())
        throw std::bad_alloc();
    return scaled;
}
