// The frame path's own passes: the stand-in's full-size decode at 1, 4 and 15 threads, and the copy out of the
// processed image with its opacity test (one thread, memcpy only, against the banded pass the program uses), in
// paired, alternating runs at 1920x1080 and 4096x2160.
#include "session/framecopy.h"

#include "bench/support/paths.h"

#include "clip/clipformat.h"
#include "develop/develop.h"

#include <QImage>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

namespace
{

constexpr int kRounds = 9;
constexpr int kFrames = 8;
// The stand-in's 1080p decode must keep gaining from 4 to 15 threads; the copy pass must beat one memcpy.
constexpr double kDecodeGainTarget = 1.5;

struct Spread {
    double min, median, max;
};

Spread spread(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return {values.front(), values[values.size() / 2], values.back()};
}

double ms(const std::function<void()>& work)
{
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

// The benchmarks' shared chart clip of the given size, opened for decoding in process.
std::unique_ptr<standin::ClipFile> chartClip(int width, int height)
{
    QString error;
    return standin::ClipFile::open(QString::fromStdString(benchClip(width, height, kFrames)), &error);
}

// Full-size decode, ms per frame for each thread count, the counts taking turns within every round.
void decodeScaling(const standin::ClipFile& clip)
{
    const int counts[] = {1, 4, 15};
    std::vector<uint16_t> out(size_t(clip.width()) * clip.height() * 4);
    std::vector<double> times[3];
    auto decodeAll = [&](int threads) {
        for (uint64_t frame = 0; frame < kFrames; ++frame)
            standin::developFrame(clip, frame, standin::DecodeScale::Full, standin::Look(), {}, threads, out.data());
    };
    decodeAll(15); // warms the tables, the buffers and the file cache
    for (int round = 0; round < kRounds; ++round)
        for (int i = 0; i < 3; ++i) {
            const int k = (i + round) % 3;
            times[k].push_back(ms([&] { decodeAll(counts[k]); }) / kFrames);
        }
    Spread s[3];
    for (int k = 0; k < 3; ++k) {
        s[k] = spread(times[k]);
        std::printf("  decode %4ux%-4u %2d threads: %6.2f ms/frame (min %6.2f, max %6.2f), %6.1f fps\n", clip.width(),
                    clip.height(), counts[k], s[k].median, s[k].min, s[k].max, 1000 / s[k].median);
    }
    const double gain = s[1].median / s[2].median;
    std::printf("  15 threads against 4: x%.2f (target at least x%.1f where the cores are free: %s)\n", gain,
                kDecodeGainTarget, gain >= kDecodeGainTarget ? "met" : "NOT met");
}

// The copy into the last frame's buffer: one memcpy on one thread, against the program's banded copy with the
// opacity test, alternating.
void copyPass(int width, int height)
{
    const size_t bytes = size_t(width) * height * 8;
    std::vector<uint16_t> source(bytes / 2, 0xffff);
    QImage plainTarget(width, height, QImage::Format_RGBA64);
    QImage spare(width, height, QImage::Format_RGBA64);
    plainTarget.fill(0);
    spare.fill(0);
    std::vector<double> plain, banded;
    bool opaque = false;
    for (int round = 0; round < 2 * kRounds; ++round) {
        auto one = [&] { std::memcpy(plainTarget.bits(), source.data(), bytes); };
        auto program = [&] {
            spare = copyFramePixels(source.data(), uint32_t(width), uint32_t(height), std::move(spare), &opaque);
        };
        if (round % 2) {
            plain.push_back(ms(one));
            banded.push_back(ms(program));
        } else {
            banded.push_back(ms(program));
            plain.push_back(ms(one));
        }
    }
    const Spread p = spread(plain), b = spread(banded);
    std::printf("  copy %4dx%-4d: memcpy %6.2f ms (min %6.2f, max %6.2f); banded copy and opacity %6.2f ms (min %6.2f, "
                "max %6.2f), %.1f GB/s; x%.2f (target below x1: %s)%s\n",
                width, height, p.median, p.min, p.max, b.median, b.min, b.max, double(bytes) / b.median / 1e6,
                b.median / p.median, b.median < p.median ? "met" : "NOT met", opaque ? "" : " OPACITY WRONG");
}

} // namespace

int main()
{
    std::printf("cores %u; median (min, max) of %d alternating rounds; the machine may be shared: see its load.\n",
                std::thread::hardware_concurrency(), kRounds);
    for (const auto& size : {std::pair<int, int>{1920, 1080}, std::pair<int, int>{4096, 2160}}) {
        const auto clip = chartClip(size.first, size.second);
        if (!clip) {
            std::printf("cannot make a %dx%d clip\n", size.first, size.second);
            return 1;
        }
        decodeScaling(*clip);
        copyPass(size.first, size.second);
    }
    return 0;
}
