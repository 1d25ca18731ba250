// Previews: a frame of at most 256 pixels a side (maxSide 256) from the helper, command to last byte, against the
// stand-in's own eighth-scale decode of that frame plus a plain write of the same reply line and block, at 4K
// and 6K, at 15 decoder threads and at the default 4. Target: at most 1.5 times. Each case is paired again
// against the reference with the copy out of the SDK's buffer that every frame needs, which leaves the scale.
//   bench_preview [--pairs N]
#include "bench/support/interactive.h"
#include "bench/support/paths.h"
#include "bench/support/report.h"

#include <cstdio>
#include <exception>
#include <utility>

namespace
{

constexpr double kTarget = 1.5;
constexpr int kMaxSide = 256;
constexpr int kClipFrames = 48;
constexpr int kDefaultPairs = 15;
// A preview takes about a millisecond: each run of a pair is this many commands, so that one descheduling does
// not make a pair.
constexpr int kCommandsPerRun = 4;

} // namespace

int main(int argc, char** argv)
{
    printMachine("bench_preview");
    const int pairs = intOption(argc, argv, "--pairs", kDefaultPairs);
    int met = 0;
    int measured = 0;
    try {
        // Both sizes decode at the eighth scale for maxSide 256; 1080p would take the quarter.
        for (const auto& size : {std::pair<int, int>{4096, 2160}, {6144, 3456}}) {
            const std::string clip = benchClip(size.first, size.second, kClipFrames);
            for (const int threads : {15, 0}) {
                setThreads(threads);
                std::printf("\n%dx%d clip of %d frames, maxSide %d (eighth-scale decode), decoder threads %s, %d pairs "
                            "of %d commands a side\n",
                            size.first, size.second, kClipFrames, kMaxSide, threadSetting().c_str(), pairs,
                            kCommandsPerRun);
                met +=
                    printInteractive(compareInteractive(clip, kClipFrames, kMaxSide, pairs, kCommandsPerRun), kTarget);
                ++measured;
                // What is left above this reference is the scale to maxSide, with Qt's bytes.
                printAgainstCopyFloor(
                    compareInteractive(clip, kClipFrames, kMaxSide, pairs, kCommandsPerRun, {"--copy"}));
            }
        }
    } catch (const std::exception& failure) {
        std::fprintf(stderr, "bench_preview: %s\n", failure.what());
        return 1;
    }
    std::printf("\nbench_preview: target met in %d of %d cases\n", met, measured);
    return 0;
}
