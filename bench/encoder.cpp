// Export to ffmpeg's null output: the helper's encoder bridge against cat of the same full-size raw frames into
// the same ffmpeg command through a pipe of the same 1 MiB capacity, whole processes in paired, alternating runs,
// at 1080p and 4K, and a halving -vf export against cat of the full-size frames with the same -vf. Target: at
// most 1.05 times where the stand-in decodes faster than ffmpeg takes the frames in.
//   bench_encoder [--pairs N]     (decoder threads from TALVERO_BRAW_CPU_THREADS, the helper's default 4)
#include "support/export.h"
#include "support/interactive.h"
#include "support/pairing.h"
#include "support/paths.h"
#include "support/plaindecoder.h"
#include "support/report.h"

#include <QCoreApplication>

#include <chrono>
#include <cstdio>
#include <exception>
#include <stdexcept>

namespace
{

constexpr double kTarget = 1.05;
constexpr int kDefaultPairs = 5;
constexpr int kWarmupPairs = 1;
constexpr int kDecodeSamples = 12;

struct ExportCase {
    int width;
    int height;
    int frames;
    bool halved; // with -vf scale to half the size, which the bridge turns into a half-scale decode
};

// Median seconds of the stand-in's own decode of a frame at the scale the bridge chooses, in this process.
double decodeSeconds(const std::string& clip, int32_t maxSide)
{
    Session session;
    session.open(QString::fromStdString(clip), QStringLiteral("camera"));
    PlainDecoder decoder(session);
    std::vector<double> seconds;
    for (int i = 0; i <= kDecodeSamples; ++i) {
        const auto start = std::chrono::steady_clock::now();
        decoder.decode(i, maxSide);
        if (i > 0) // the first decode sets up the codec's workers
            seconds.push_back(secondsSince(start));
    }
    return spreadOf(seconds).median;
}

double bridgeRun(const std::vector<std::string>& command)
{
    const Finished finished = ChildProcess(command, -1, -1).wait();
    if (finished.status != 0)
        throw std::runtime_error("the bridge failed with status " + std::to_string(finished.status));
    return finished.seconds;
}

// 1 when the target is met, 0 when it is not, -1 when decode is the limit and the target does not apply.
int measure(const ExportCase& c, int pairs)
{
    const std::string clip = benchClip(c.width, c.height, c.frames);
    const std::string raw = rawFrames(clip, c.width, c.height, c.frames);
    const std::string filter =
        c.halved ? "scale=" + std::to_string(c.width / 2) + ":" + std::to_string(c.height / 2) : std::string();
    std::printf("\n%dx%d, %d frames, into -f null%s; decoder threads %s, %d pairs\n", c.width, c.height, c.frames,
                c.halved ? (" with -vf " + filter + " (cat sends the full-size frames)").c_str() : "",
                threadSetting().c_str(), pairs);
    const std::vector<std::string> bridge = bridgeCommand(buildPath("bin/brawhelper"), clip, filter);
    const std::vector<std::string> ffmpeg = ffmpegPipeCommand(c.width, c.height, filter);
    int catPipe = 0;
    const PairedRuns runs = pairedRuns(
        pairs, kWarmupPairs, [&](int) { return bridgeRun(bridge); },
        [&](int) {
            const CatRun run = catIntoFfmpeg(raw, ffmpeg);
            catPipe = run.pipeCapacity;
            return run.seconds;
        });
    const double decode = decodeSeconds(clip, c.halved ? c.width / 2 : 0);
    const double intake = spreadOf(runs.reference).median / c.frames;
    std::printf("  pipe capacity: cat -> ffmpeg %d bytes; the bridge raises ffmpeg's input to %d bytes\n", catPipe,
                kExportPipeCapacity);
    std::printf("  %-44s %9s   %9s   %9s\n", "(min / median / max over the pairs)", "min", "median", "max");
    printSpread("bridge, whole export", runs.subject, 1, "s");
    printSpread("cat | ffmpeg, whole export", runs.reference, 1, "s");
    std::printf("  stand-in decode %.1f ms a frame%s; ffmpeg fed by cat %.1f ms a frame (its whole run over the "
                "frames): the limit is %s\n",
                decode * 1e3, c.halved ? " (half scale)" : "", intake * 1e3, decode < intake ? "ffmpeg" : "decode");
    const bool applies = decode < intake;
    const bool met = printRatio("bridge / cat", runs.ratio, kTarget, applies, "decode is the limit here");
    return applies ? int(met) : -1;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv); // the in-process decode finds the SDK beside this program
    printMachine("bench_encoder");
    const int pairs = intOption(argc, argv, "--pairs", kDefaultPairs);
    int met = 0;
    int applying = 0;
    int measured = 0;
    try {
        for (const ExportCase& c :
             {ExportCase{1920, 1080, 48, false}, ExportCase{4096, 2160, 24, false}, ExportCase{4096, 2160, 24, true}}) {
            const int verdict = measure(c, pairs);
            met += verdict == 1;
            applying += verdict >= 0;
            ++measured;
        }
    } catch (const std::exception& failure) {
        std::fprintf(stderr, "bench_encoder: %s\n", failure.what());
        return 1;
    }
    std::printf("\nbench_encoder: target met in %d of the %d cases where it applies (%d measured)\n", met, applying,
                measured);
    return 0;
}
