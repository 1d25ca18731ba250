// Interactive full-size frames: the helper's command to last byte against the stand-in's own decode of a frame
// plus a plain write of the same reply line and block into a pipe of the same capacity, read by the same reader,
// at 1080p and 4K, at 15 decoder threads and at the default 4. Target: at most 1.1 times.
// Each case is then paired again against the same reference with the copy every frame the helper hands out
// must have (out of the SDK's buffer into an image of its own, the write from that on the main thread): the
// floor a frame that owns its pixels sets, which no change to the rest of the helper's code can go below.
//   bench_stream [--pairs N]
#include "bench/support/interactive.h"
#include "bench/support/paths.h"
#include "bench/support/report.h"

#include <cstdio>
#include <exception>

namespace
{

constexpr double kTarget = 1.1;
constexpr int kClipFrames = 48;
constexpr int kDefaultPairs = 15;
// A full-size frame takes 10 to 70 ms, so one descheduled write would decide a pair of single commands.
constexpr int kCommandsPerRun = 6;

} // namespace

int main(int argc, char** argv)
{
    printMachine("bench_stream");
    const int pairs = intOption(argc, argv, "--pairs", kDefaultPairs);
    int met = 0;
    int measured = 0;
    try {
        for (const auto& size : {std::pair<int, int>{1920, 1080}, {4096, 2160}}) {
            const std::string clip = benchClip(size.first, size.second, kClipFrames);
            for (const int threads : {15, 0}) {
                setThreads(threads);
                std::printf("\n%dx%d full-size frames (%.1f MB), %d-frame clip, decoder threads %s, %d pairs\n",
                            size.first, size.second, size.first * double(size.second) * 8 / 1e6, kClipFrames,
                            threadSetting().c_str(), pairs);
                met += printInteractive(compareInteractive(clip, kClipFrames, 0, pairs, kCommandsPerRun), kTarget);
                ++measured;
                printAgainstCopyFloor(compareInteractive(clip, kClipFrames, 0, pairs, kCommandsPerRun, {"--copy"}));
            }
        }
    } catch (const std::exception& failure) {
        std::fprintf(stderr, "bench_stream: %s\n", failure.what());
        return 1;
    }
    std::printf("\nbench_stream: target met in %d of %d cases\n", met, measured);
    return 0;
}
