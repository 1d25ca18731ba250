// Decode time of the stand-in's development per scale, on a 6144-wide and a 4096x2160 clip, 15 and 1 threads.
#include "develop/develop.h"
#include "clip/clipformat.h"
#include "clip/scene.h"

#include <QJsonObject>
#include <QTemporaryDir>

#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

using namespace standin;

namespace
{

struct Size {
    uint32_t width, height;
};

// Returns null, with the reason on stderr, when writing or opening fails. The file at path must
// stay in place while it is being measured.
std::unique_ptr<ClipFile> makeClip(const QString& path, Size size)
{
    QJsonObject description = defaultDescription();
    description["width"] = int(size.width);
    description["height"] = int(size.height);
    // The timing loops ask for indices 0 and 1 in turn.
    description["frameCount"] = 2;
    ClipContent content;
    content.description = description;
    // The description is captured by value, so the callback does not depend on this function's
    // local.
    content.frame = [description](uint64_t index) { return renderScene(description, index); };
    QString error;
    if (!writeClip(path, content, &error) || !ClipFile::open(path, &error)) {
        std::fprintf(stderr, "cannot make %s: %s\n", qPrintable(path), qPrintable(error));
        return nullptr;
    }
    return ClipFile::open(path, &error);
}

// Milliseconds per frame, the best of a few rounds of several decodes each (the machine is shared).
double msPerFrame(const ClipFile& clip, DecodeScale scale, int threads)
{
    uint32_t w, h;
    scaledSize(clip.width(), clip.height(), scale, &w, &h);
    // Four 16-bit values a pixel at the scaled size: 4096x2160 at full scale takes 35,389,440
    // values, about 71 MB. It is allocated once, outside the timing.
    std::vector<uint16_t> out(size_t(w) * h * 4);
    Look look;
    // Both counts are even, so the two frames weigh the same in a round: 4 decodes each at full
    // scale, 12 each below it.
    const int perRound = scale == DecodeScale::Full ? 8 : 24;
    double best = 1e30;
    developFrame(clip, 0, scale, look, {}, threads, out.data()); // warm the curve table and buffers
    for (int round = 0; round < 5; ++round) {
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < perRound; ++i)
            developFrame(clip, uint64_t(i % 2), scale, look, {}, threads, out.data());
        const std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - start;
        // The mean within a round, then the lowest of the five means, so a round slowed by other
        // load drops out.
        best = std::min(best, took.count() / perRound);
    }
    return best;
}

// Milliseconds to read one frame's block sums, the eighth scale's share of file reading.
double msReadingBlockSums(const ClipFile& clip)
{
    // Four sums for each 8x8 block: 4096x2160 gives 512 x 270 x 4 = 552,960 values.
    std::vector<uint16_t> sums(size_t(clip.width() / 8) * (clip.height() / 8) * 4);
    double best = 1e30;
    for (int round = 0; round < 50; ++round) {
        const auto start = std::chrono::steady_clock::now();
        clip.readBlockSums(uint64_t(round % 2), sums.data());
        const std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - start;
        best = std::min(best, took.count());
    }
    return best;
}

} // namespace

// With --quick only the 4096x2160 clip.
int main(int argc, char** argv)
{
    QTemporaryDir dir;
    const bool quick = argc > 1 && std::string(argv[1]) == "--quick";
    const std::vector<Size> sizes =
        quick ? std::vector<Size>{{4096, 2160}} : std::vector<Size>{{6144, 3456}, {4096, 2160}};
    // Parallel to names, so the order must match. Full has to come first, since its time is the
    // base of the last column.
    const DecodeScale scales[] = {DecodeScale::Full, DecodeScale::Half, DecodeScale::Quarter, DecodeScale::Eighth};
    const char* names[] = {"full", "half", "quarter", "eighth"};
    std::printf("%-10s %-8s %7s %12s %8s %12s\n", "clip", "scale", "threads", "ms/frame", "fps", "full/this");
    for (const Size& size : sizes) {
        // The width alone tells the files apart, so two sizes of equal width would share one path.
        const auto clip = makeClip(dir.filePath(QString("bench_%1.braw").arg(size.width)), size);
        if (!clip)
            return 1;
        for (int threads : {15, 1}) {
            // Starts afresh for each thread count, so a ratio never mixes 15 threads with 1.
            double full = 0;
            for (int s = 0; s < 4; ++s) {
                const double ms = msPerFrame(*clip, scales[s], threads);
                if (s == 0)
                    full = ms;
                // The last column is the gain over full scale: 40 ms at full and 10 ms at half
                // would print 4.0, and the full row itself 1.0.
                std::printf("%4ux%-5u %-8s %7d %12.2f %8.1f %12.1f\n", size.width, size.height, names[s], threads, ms,
                            1000 / ms, full / ms);
            }
        }
        std::printf("%4ux%-5u reading the block sums of a frame: %.3f ms\n", size.width, size.height,
                    msReadingBlockSums(*clip));
    }
    return 0;
}
