// Export to ffmpeg's null output, whole processes in alternating rounds: the helper's encoder bridge, cat of the
// same full-size raw frames into the same ffmpeg command through a pipe of the same 1 MiB capacity, and
// serial_feeder --copy into the same ffmpeg through the same pipe: the bridge's own order (decode, deep copy,
// the whole frame into the pipe, only then the next decode) with nothing else of the bridge, which is the floor
// that order sets. At 1080p and 4K, a halving -vf export (cat sends the full-size frames with the same -vf,
// the floor the half-size frames the bridge sends), and a 1080p export into libx264, where ffmpeg works on
// each frame. Target: at most 1.05 times cat where the stand-in decodes faster than ffmpeg takes the frames in.
// Where ffmpeg only reads, the decode overlaps nothing but ffmpeg's read of the pipe's last 1 MiB, so the
// floor is about 1 + decode / intake; the printout gives that figure beside the measured floor.
//   bench_encoder [--pairs N]     (N rounds; decoder threads from TALVERO_BRAW_CPU_THREADS, the helper's 4)
#include "bench/support/export.h"
#include "bench/support/interactive.h"
#include "bench/support/pairing.h"
#include "bench/support/paths.h"
#include "bench/support/plaindecoder.h"
#include "bench/support/report.h"

#include <QCoreApplication>
#include <QImage>

#include <chrono>
#include <cstdio>
#include <exception>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace
{

constexpr double kTarget = 1.05;
constexpr int kDefaultRounds = 5;
constexpr int kWarmupRounds = 1;
constexpr int kDecodeSamples = 12;
constexpr int kSingleFrameRounds = 3;

struct ExportCase {
    int width;
    int height;
    int frames;
    bool halved;   // with -vf scale to half the size, which the bridge turns into a half-scale decode
    bool encoding; // into libx264 at its veryfast preset instead of no encoder at all
};

std::vector<std::string> outputOptions(const ExportCase& c)
{
    if (c.halved)
        return {"-vf", "scale=" + std::to_string(c.width / 2) + ":" + std::to_string(c.height / 2)};
    if (c.encoding)
        return {"-c:v", "libx264", "-preset", "veryfast"};
    return {};
}

// The long-side limit the bridge decodes at for this export: half the width for the halving -vf, else none.
int32_t bridgeMaxSide(const ExportCase& c)
{
    return c.halved ? c.width / 2 : 0;
}

std::string joined(const std::vector<std::string>& words)
{
    std::string text;
    for (const std::string& word : words)
        text += " " + word;
    return text;
}

// Median seconds of the stand-in's own decode of a frame at the scale the bridge chooses, in this process;
// with copy, the deep copy out of the SDK's buffer into a reused frame follows in the callback, as in the
// session and in serial_feeder --copy.
double decodeSeconds(const std::string& clip, int32_t maxSide, bool copy)
{
    Session session;
    session.open(QString::fromStdString(clip), QStringLiteral("camera"));
    PlainDecoder decoder(session);
    QImage held;
    if (copy)
        decoder.setImageSink([&](const void* pixels, QSize decoded) { copyAsTheSessionDoes(pixels, decoded, held); });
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

// The three sides of an export: the bridge, cat of the full-size frames, and the floor of the bridge's order.
struct ExportSides {
    std::vector<std::string> bridge;
    std::vector<std::string> catFfmpeg;
    std::vector<std::string> floorFeeder;
    std::vector<std::string> floorFfmpeg;
};

ExportSides exportSides(const ExportCase& c, const std::string& clip, int frames, std::vector<std::string> options)
{
    if (frames != c.frames)
        options.insert(options.end(), {"-frames:v", std::to_string(frames)});
    return {bridgeCommand(buildPath("bin/brawhelper"), clip, options), ffmpegPipeCommand(c.width, c.height, options),
            serialFeederCommand(clip, frames, bridgeMaxSide(c), true),
            ffmpegPipeCommand(c.halved ? c.width / 2 : c.width, c.halved ? c.height / 2 : c.height, options)};
}

struct Capacities {
    int cat = 0;
    int floor = 0;
};

// Seconds of the bridge, cat | ffmpeg (when raw is given) and the floor, in alternating rounds.
std::vector<std::vector<double>> exportRounds(const ExportSides& sides, const std::string& raw, int rounds, int warmup,
                                              Capacities* capacities)
{
    std::vector<std::function<double(int)>> runs{[&](int) { return bridgeRun(sides.bridge); },
                                                 [&](int) {
                                                     const FedRun run =
                                                         feedFfmpeg(sides.floorFeeder, sides.floorFfmpeg);
                                                     capacities->floor = run.pipeCapacity;
                                                     return run.seconds;
                                                 }};
    if (!raw.empty())
        runs.push_back([&](int) {
            const FedRun run = catIntoFfmpeg(raw, sides.catFfmpeg);
            capacities->cat = run.pipeCapacity;
            return run.seconds;
        });
    return alternatingRuns(rounds, warmup, runs);
}

// What one case measured: whole exports a round, one-frame exports, the in-process decode.
struct ExportFigures {
    std::vector<double> bridge; // seconds, one per round
    std::vector<double> cat;
    std::vector<double> floor;
    double bridgeOne = 0; // median seconds of a one-frame export
    double floorOne = 0;
    double decode = 0; // median seconds a frame
    double decodeCopy = 0;
    Capacities capacities;
};

ExportFigures measureExport(const ExportCase& c, int rounds)
{
    const std::string clip = benchClip(c.width, c.height, c.frames);
    const std::string raw = rawFrames(clip, c.width, c.height, c.frames);
    const std::vector<std::string> options = outputOptions(c);
    ExportFigures figures;
    std::vector<std::vector<double>> runs =
        exportRounds(exportSides(c, clip, c.frames, options), raw, rounds, kWarmupRounds, &figures.capacities);
    figures.bridge = std::move(runs[0]);
    figures.floor = std::move(runs[1]);
    figures.cat = std::move(runs[2]);
    // The bridge and the floor with one frame: their start and end, which a short export spreads over few frames.
    const std::vector<std::vector<double>> single =
        exportRounds(exportSides(c, clip, 1, options), std::string(), kSingleFrameRounds, 0, &figures.capacities);
    figures.bridgeOne = spreadOf(single[0]).median;
    figures.floorOne = spreadOf(single[1]).median;
    figures.decode = decodeSeconds(clip, bridgeMaxSide(c), false);
    figures.decodeCopy = decodeSeconds(clip, bridgeMaxSide(c), true);
    return figures;
}

void printTimes(const ExportCase& c, const ExportFigures& f, double intake)
{
    std::printf("  pipe capacity: cat -> ffmpeg %d bytes, serial_feeder -> ffmpeg %d bytes; the bridge raises "
                "ffmpeg's input to %d bytes\n",
                f.capacities.cat, f.capacities.floor, kExportPipeCapacity);
    std::printf("  %-44s %9s   %9s   %9s\n", "(min / median / max over the rounds)", "min", "median", "max");
    printSpread("bridge, whole export", f.bridge, 1, "s");
    printSpread("cat | ffmpeg, whole export", f.cat, 1, "s");
    printSpread("serial_feeder --copy | ffmpeg, whole export", f.floor, 1, "s");
    std::printf("  stand-in decode %.1f ms a frame%s, %.1f ms with the deep copy; ffmpeg fed by cat %.1f ms a frame "
                "(its whole run over the frames): the limit is %s\n",
                f.decode * 1e3, c.halved ? " (half scale)" : "", f.decodeCopy * 1e3, intake * 1e3,
                f.decode < intake ? "ffmpeg" : "decode");
    std::printf("  the one-frame order with no overlap: 1 + decode with copy / intake = %.3f; it is the floor where "
                "ffmpeg only reads, and an upper bound where it works on each frame (the decode overlaps that "
                "work)\n",
                1 + f.decodeCopy / intake);
    std::printf("  one frame, whole export (median of %d): bridge %.0f ms, serial_feeder --copy | ffmpeg %.0f ms; the "
                "bridge's fixed cost above the floor %.0f ms (it opens the clip and decodes the first frame before "
                "it starts ffmpeg)\n",
                kSingleFrameRounds, f.bridgeOne * 1e3, f.floorOne * 1e3, (f.bridgeOne - f.floorOne) * 1e3);
}

// 1 when the target is met, 0 when it is not, -1 when decode is the limit and the target does not apply.
int measure(const ExportCase& c, int rounds)
{
    std::printf("\n%dx%d, %d frames, into%s -f null%s; decoder threads %s, %d rounds of three\n", c.width, c.height,
                c.frames, joined(outputOptions(c)).c_str(), c.halved ? " (cat sends the full-size frames)" : "",
                threadSetting().c_str(), rounds);
    const ExportFigures f = measureExport(c, rounds);
    const double intake = spreadOf(f.cat).median / c.frames;
    printTimes(c, f, intake);
    std::vector<double> pastFirst;
    for (size_t i = 0; i < f.bridge.size(); ++i)
        pastFirst.push_back((f.bridge[i] - f.bridgeOne) / (f.floor[i] - f.floorOne));
    printRatioFigures("serial floor / cat", ratiosOf(f.floor, f.cat),
                      "the floor of the one-frame order and the deep copy");
    printRatioFigures("bridge / serial floor", ratiosOf(f.bridge, f.floor),
                      "what the bridge adds to that floor (1: nothing)");
    printRatioFigures("bridge / serial floor, past one frame", pastFirst,
                      "the same without either side's one-frame export");
    const bool applies = f.decode < intake;
    const bool met =
        printRatio("bridge / cat", ratiosOf(f.bridge, f.cat), kTarget, applies, "decode is the limit here");
    return applies ? int(met) : -1;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv); // the in-process decode finds the SDK beside this program
    printMachine("bench_encoder");
    const int rounds = intOption(argc, argv, "--pairs", kDefaultRounds);
    int met = 0;
    int applying = 0;
    int measured = 0;
    try {
        for (const ExportCase& c : {ExportCase{1920, 1080, 48, false, false}, ExportCase{4096, 2160, 24, false, false},
                                    ExportCase{4096, 2160, 24, true, false}, ExportCase{1920, 1080, 48, false, true}}) {
            const int verdict = measure(c, rounds);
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
