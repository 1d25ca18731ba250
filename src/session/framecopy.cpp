// The copy of a processed image's pixels out of the SDK's buffer, with its opacity test in the same pass.
#include "session/framecopy.h"

#include "session/bandrunner.h"

#include <QRgba64>

#include <algorithm>
#include <cstring>
#include <vector>

namespace
{

// A band of 2^17 pixels (1 MiB) or more is worth a thread of its own; more bands than this gain nothing.
constexpr qint64 kPixelsPerBand = qint64(1) << 17;
constexpr qint64 kMaxBands = 16;
// Copied and then tested while the source is still in the cache.
constexpr size_t kChunkWords = 4096;

// Copies words [0, count) and returns the AND of all of them.
quint64 copyAndTest(const quint64* from, quint64* to, size_t count)
{
    quint64 all = ~quint64(0);
    for (size_t first = 0; first < count; first += kChunkWords) {
        const size_t n = std::min(kChunkWords, count - first);
        std::memcpy(to + first, from + first, n * sizeof(quint64));
        for (size_t i = first; i < first + n; ++i)
            all &= from[i];
    }
    return all;
}

} // namespace

QImage copyFramePixels(const void* pixels, uint32_t width, uint32_t height, QImage spare, bool* opaque)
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
    // RGBA64 rows need no padding, so the image's buffer is the packed rows end to end: bands are runs of
    // whole rows, each written by one thread, and every word is written exactly once.
    const auto* from = static_cast<const quint64*>(pixels);
    auto* to = reinterpret_cast<quint64*>(copy.bits());
    const int bands =
        int(std::clamp(qint64(width) * height / kPixelsPerBand, qint64(1), std::min<qint64>(kMaxBands, height)));
    std::vector<quint64> ands(size_t(bands), ~quint64(0));
    runBands(bands, [&](int band) {
        const size_t firstRow = size_t(height) * size_t(band) / size_t(bands);
        const size_t endRow = size_t(height) * size_t(band + 1) / size_t(bands);
        ands[size_t(band)] = copyAndTest(from + firstRow * width, to + firstRow * width, (endRow - firstRow) * width);
    });
    if (opaque) {
        quint64 all = ~quint64(0);
        for (const quint64 bandAnd : ands)
            all &= bandAnd;
        *opaque = QRgba64::fromRgba64(all).alpha() == 65535;
    }
    return copy;
}

void clearFrameBuffer(void* buffer, size_t size)
{
    constexpr size_t kBytesPerBand = size_t(kPixelsPerBand) * 8;
    const int bands = int(std::clamp<size_t>(size / kBytesPerBand, 1, size_t(kMaxBands)));
    auto* bytes = static_cast<uchar*>(buffer);
    runBands(bands, [&](int band) {
        const size_t first = size * size_t(band) / size_t(bands);
        const size_t end = size * size_t(band + 1) / size_t(bands);
        std::memset(bytes + first, 0, end - first);
    });
}
