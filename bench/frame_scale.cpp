// Scaling a decoded frame to maxSide: QImage's plain smooth scale against the program's byte-identical path, in
// paired, alternating runs; and the copy out of the SDK's buffer and the opacity check on their own.
#include "BlackmagicRawAPI.h"
#include "bench/support/pairing.h"
#include "bench/support/report.h"
#include "session/decodescale.h"
#include "session/framecopy.h"
#include "session/framescale.h"

#include "bench/support/paths.h"

#include "clip/clipformat.h"
#include "clip/recordedvalues.h"
#include "develop/develop.h"

#include <QImage>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

namespace
{

constexpr int kRuns = 7;
constexpr int kThreads = 15;

double medianMs(const std::function<void()>& work)
{
    std::vector<double> times;
    for (int run = 0; run < kRuns; ++run) {
        const auto start = std::chrono::steady_clock::now();
        work();
        times.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

// The benchmarks' shared chart clip of the given size, opened for decoding in process.
std::unique_ptr<standin::ClipFile> chartClip(int width, int height)
{
    QString error;
    return standin::ClipFile::open(QString::fromStdString(benchClip(width, height, 1)), &error);
}

standin::DecodeScale developScale(uint32_t scale)
{
    switch (scale) {
    case blackmagicRawResolutionScaleHalf:
        return standin::DecodeScale::Half;
    case blackmagicRawResolutionScaleQuarter:
        return standin::DecodeScale::Quarter;
    case blackmagicRawResolutionScaleEighth:
        return standin::DecodeScale::Eighth;
    default:
        return standin::DecodeScale::Full;
    }
}

// Frame 0 developed at a scale, as the SDK hands it to the program.
QImage developed(const standin::ClipFile& clip, standin::DecodeScale scale)
{
    uint32_t width = 0;
    uint32_t height = 0;
    standin::scaledSize(clip.width(), clip.height(), scale, &width, &height);
    QImage image(int(width), int(height), QImage::Format_RGBA64);
    standin::SensorLevels levels;
    levels.black = uint32_t(clip.description().value("blackLevel").toDouble(standin::kRecordedBlackLevel));
    levels.white = uint32_t(clip.description().value("whiteLevel").toDouble(standin::kRecordedWhiteLevel));
    if (!standin::developFrame(clip, 0, scale, standin::Look(), levels, kThreads,
                               reinterpret_cast<uint16_t*>(image.bits())))
        return QImage();
    return image;
}

bool sameBytes(const QImage& a, const QImage& b)
{
    return a.size() == b.size() && a.sizeInBytes() == b.sizeInBytes() &&
           std::memcmp(a.constBits(), b.constBits(), size_t(a.sizeInBytes())) == 0;
}

// The program's scale of an opaque frame gives alpha 65535 where Qt's bilinear filter rounds it down, and keeps
// every colour value as Qt gives it: the same red, green and blue, with the program's frame fully opaque.
bool sameColoursAndOpaque(const QImage& plain, const QImage& program)
{
    if (plain.size() != program.size() || plain.sizeInBytes() != program.sizeInBytes())
        return false;
    const auto* p = reinterpret_cast<const uint16_t*>(plain.constBits());
    const auto* q = reinterpret_cast<const uint16_t*>(program.constBits());
    for (size_t i = 0; i < size_t(plain.sizeInBytes()) / 2; i += 4) {
        if (p[i] != q[i] || p[i + 1] != q[i + 1] || p[i + 2] != q[i + 2] || q[i + 3] != 65535)
            return false;
    }
    return true;
}

const char* comparison(const QImage& plain, const QImage& program)
{
    if (sameBytes(plain, program))
        return "same bytes";
    return sameColoursAndOpaque(plain, program) ? "same colours, alpha 65535 where Qt's is lower" : "BYTES DIFFER";
}

double secondsOf(const std::function<void()>& work)
{
    const auto start = std::chrono::steady_clock::now();
    work();
    return secondsSince(start);
}

// The ratio is the program's time over the plain scale's, pair by pair: below 1 is faster.
void measure(const char* what, const QImage& source, int maxSide)
{
    QImage plain;
    QImage fast;
    const PairedRuns runs = pairedRuns(
        kRuns, 1, [&](int) { return secondsOf([&] { fast = fitToMaxSide(source, maxSide); }); },
        [&](int) {
            return secondsOf(
                [&] { plain = source.scaled(maxSide, maxSide, Qt::KeepAspectRatio, Qt::SmoothTransformation); });
        });
    const Spread ratio = spreadOf(runs.ratio);
    std::printf("%-10s %5dx%-5d -> %4d: %4dx%-4d  plain %7.2f ms  program %7.2f ms  program/plain %.3f / %.3f / "
                "%.3f  %s\n",
                what, source.width(), source.height(), maxSide, fast.width(), fast.height(),
                spreadOf(runs.reference).median * 1e3, spreadOf(runs.subject).median * 1e3, ratio.min, ratio.median,
                ratio.max, comparison(plain, fast));
}

} // namespace

int main()
{
    printMachine("bench_frame_scale");
    const int sizes[][2] = {{6144, 3456}, {4096, 2160}};
    std::printf("Medians of %d runs each; scales in %d pairs, min / median / max of the ratio.\n", kRuns, kRuns);
    for (const auto& size : sizes) {
        const auto clip = chartClip(size[0], size[1]);
        const QImage full = clip ? developed(*clip, standin::DecodeScale::Full) : QImage();
        if (full.isNull()) {
            std::printf("cannot develop a %dx%d chart\n", size[0], size[1]);
            return 1;
        }
        const uint32_t w = uint32_t(full.width());
        const uint32_t h = uint32_t(full.height());
        const double freshMs = medianMs([&] { copyFramePixels(full.constBits(), w, h, QImage()); });
        QImage spare(full.size(), QImage::Format_RGBA64);
        spare.fill(0);
        const double spareMs = medianMs([&] { spare = copyFramePixels(full.constBits(), w, h, std::move(spare)); });
        const double checkMs = medianMs([&] { isOpaqueRgba64(full); });
        std::printf("%dx%d frame: copy out into a fresh buffer %.2f ms, into the last frame's %.2f ms; "
                    "opacity check %.2f ms\n",
                    size[0], size[1], freshMs, spareMs, checkMs);
        for (const int maxSide : {256, 960, 1920})
            measure("full", full, maxSide);
        // What the program scales in practice: the decode at the scale chosen for maxSide.
        for (const int maxSide : {256, 960, 1920}) {
            const standin::DecodeScale scale = developScale(decodeScale(clip->width(), clip->height(), maxSide));
            measure("as decoded", developed(*clip, scale), maxSide);
        }
    }
    return 0;
}
