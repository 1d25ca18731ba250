// Peak memory of a 4K export to ffmpeg's null output: the helper's own peak plus that of the ffmpeg it runs,
// against the peak of the same ffmpeg fed the same full-size raw frames by cat through a pipe of the same 1 MiB
// capacity, in alternating rounds. Target: at most one frame (width x height x 8 bytes) above. Beside it, in
// the same rounds, the floor that the bridge's order sets: serial_feeder --copy (the SDK's buffer and the deep
// copy of it, one frame held for writing at a time) and its ffmpeg, their peaks from wait4.
//   bench_export_memory [--pairs N] [--frames N]     (N rounds)
// The helper runs from a copy of the build tree whose bin/ffmpeg is ffmpeg_peak, which runs the real ffmpeg and
// reports both peaks (see support/ffmpegpeak.cpp).
#include "bench/support/export.h"
#include "bench/support/interactive.h"
#include "bench/support/pairing.h"
#include "bench/support/paths.h"
#include "bench/support/report.h"

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <fstream>
#include <set>
#include <stdexcept>

namespace
{

constexpr int kWidth = 4096;
constexpr int kHeight = 2160;
constexpr int kDefaultFrames = 24;
constexpr int kDefaultPairs = 3;

namespace fs = std::filesystem;

// bin/brawhelper copied (it finds its SDK and ffmpeg beside its own file, not beside a link), bin/ffmpeg the
// reporting stand-in, lib/ and runtime/ the build tree's own.
std::string measuringTree()
{
    const fs::path tree = fs::path(scratchDirectory()) / "tree";
    fs::create_directories(tree / "bin");
    fs::copy_file(buildPath("bin/brawhelper"), tree / "bin/brawhelper", fs::copy_options::overwrite_existing);
    fs::create_symlink(buildPath("bench/ffmpeg_peak"), tree / "bin/ffmpeg");
    fs::create_directory_symlink(buildPath("lib"), tree / "lib");
    fs::create_directory_symlink(buildPath("runtime"), tree / "runtime");
    return (tree / "bin/brawhelper").string();
}

struct BridgePeaks {
    double helperMb = 0;
    double ffmpegMb = 0;
    double watcherMb = 0; // private memory of the helper's children other than ffmpeg: its lifeline watcher
    std::string watcher;  // their program names, "-" for none
    int pipeCapacity = 0;
};

BridgePeaks bridgePeaks(const std::vector<std::string>& command, const std::string& report)
{
    fs::remove(report);
    if (ChildProcess(command, -1, -1).wait().status != 0)
        throw std::runtime_error("the bridge failed");
    std::ifstream in(report);
    long ffmpegKb = -1;
    long helperKb = -1;
    int others = -1;
    long watcherKb = -1;
    BridgePeaks peaks;
    if (!(in >> ffmpegKb >> helperKb >> peaks.pipeCapacity >> others >> watcherKb >> peaks.watcher) || ffmpegKb <= 0 ||
        helperKb <= 0 || others < 0 || watcherKb < 0)
        throw std::runtime_error("ffmpeg_peak left no report");
    peaks.helperMb = double(helperKb) / 1024;
    peaks.ffmpegMb = double(ffmpegKb) / 1024;
    peaks.watcherMb = double(watcherKb) / 1024;
    return peaks;
}

double megabytes(long kb)
{
    return double(kb) / 1024;
}

// Peaks in MiB, one per round.
struct Peaks {
    std::vector<double> helper, ffmpegUnderBridge, watcher, ffmpegWithCat, feeder, ffmpegUnderFeeder;
    std::set<std::string> watchers; // what the helper's other children were, round by round
    int bridgePipe = 0;
    int catPipe = 0;
    int floorPipe = 0;
};

// The bridge, cat | ffmpeg and serial_feeder --copy | ffmpeg, once each a round in alternating order.
Peaks measurePeaks(const std::vector<std::string>& bridge, const std::string& report, const std::string& raw,
                   const std::vector<std::string>& floorFeeder, const std::vector<std::string>& ffmpeg, int rounds)
{
    Peaks peaks;
    alternatingRuns(rounds, 0,
                    {[&](int) {
                         const BridgePeaks run = bridgePeaks(bridge, report);
                         peaks.helper.push_back(run.helperMb);
                         peaks.ffmpegUnderBridge.push_back(run.ffmpegMb);
                         peaks.watcher.push_back(run.watcherMb);
                         peaks.watchers.insert(run.watcher);
                         peaks.bridgePipe = run.pipeCapacity;
                         return 0.0;
                     },
                     [&](int) {
                         const FedRun run = catIntoFfmpeg(raw, ffmpeg);
                         peaks.catPipe = run.pipeCapacity;
                         peaks.ffmpegWithCat.push_back(megabytes(run.ffmpeg.peakRssKb));
                         return 0.0;
                     },
                     [&](int) {
                         const FedRun run = feedFfmpeg(floorFeeder, ffmpeg);
                         peaks.floorPipe = run.pipeCapacity;
                         peaks.feeder.push_back(megabytes(run.writer.peakRssKb));
                         peaks.ffmpegUnderFeeder.push_back(megabytes(run.ffmpeg.peakRssKb));
                         return 0.0;
                     }});
    return peaks;
}

// Each round's writer + its ffmpeg - ffmpeg fed by cat, divided by unit.
std::vector<double> above(const std::vector<double>& writer, const std::vector<double>& itsFfmpeg,
                          const std::vector<double>& ffmpegWithCat, double unit)
{
    std::vector<double> figures;
    for (size_t i = 0; i < writer.size(); ++i)
        figures.push_back((writer[i] + itsFfmpeg[i] - ffmpegWithCat[i]) / unit);
    return figures;
}

// Prints the peaks and the floor; returns whether the target is met.
bool printPeaks(const Peaks& peaks, double frameMb)
{
    std::printf("  pipe capacity: bridge -> ffmpeg %d bytes, cat -> ffmpeg %d bytes, serial_feeder -> ffmpeg %d "
                "bytes\n",
                peaks.bridgePipe, peaks.catPipe, peaks.floorPipe);
    std::printf("  %-44s %9s   %9s   %9s\n", "(min / median / max over the rounds)", "min", "median", "max");
    printSpread("helper's own peak", peaks.helper, 1, "MiB");
    printSpread("its ffmpeg's peak", peaks.ffmpegUnderBridge, 1, "MiB");
    printSpread("ffmpeg's peak fed by cat", peaks.ffmpegWithCat, 1, "MiB");
    printSpread("serial_feeder --copy's own peak", peaks.feeder, 1, "MiB");
    printSpread("its ffmpeg's peak", peaks.ffmpegUnderFeeder, 1, "MiB");
    printSpread("helper + its ffmpeg - ffmpeg with cat",
                above(peaks.helper, peaks.ffmpegUnderBridge, peaks.ffmpegWithCat, 1), 1, "MiB");
    const std::vector<double> floorFrames = above(peaks.feeder, peaks.ffmpegUnderFeeder, peaks.ffmpegWithCat, frameMb);
    const std::vector<double> helperFrames = above(peaks.helper, peaks.ffmpegUnderBridge, peaks.ffmpegWithCat, frameMb);
    std::vector<double> aboveFloor;
    for (size_t i = 0; i < helperFrames.size(); ++i)
        aboveFloor.push_back(helperFrames[i] - floorFrames[i]);
    std::printf("  the floor is what the deep copy and the one-frame order require: the SDK's buffer and the copy of "
                "it (two frames) with the stand-in's working buffers, in serial_feeder --copy\n");
    printSpread("floor: feeder + its ffmpeg - ffmpeg with cat", floorFrames, 1, "frames");
    printSpread("helper above that floor", aboveFloor, 1, "frames");
    // The watcher is the helper's child beside ffmpeg, waiting for the helper to go, and is counted in neither
    // peak. Were it a fork of the helper that never ran a program of its own, it would keep the pages the helper
    // had when it started it, which become its own as the helper writes over them: this line is what shows that.
    std::vector<double> watcherFrames;
    for (double mb : peaks.watcher)
        watcherFrames.push_back(mb / frameMb);
    std::string found;
    for (const std::string& names : peaks.watchers)
        found += (found.empty() ? "" : " / ") + (names == "-" ? std::string("none") : names);
    std::printf("  not in the target's figure: the helper's children other than ffmpeg at ffmpeg's end, its lifeline "
                "watcher (found: %s; a shell, sh, is expected: a fork of the helper would hold a copy of the pages "
                "the helper writes to)\n",
                found.c_str());
    printSpread("its private memory at ffmpeg's end", peaks.watcher, 1, "MiB");
    printSpread("the same in frames", watcherFrames, 1, "frames");
    return printRatio("excess in frames", helperFrames, 1.0);
}

} // namespace

int main(int argc, char** argv)
{
    printMachine("bench_export_memory");
    const int pairs = intOption(argc, argv, "--pairs", kDefaultPairs);
    const int frames = intOption(argc, argv, "--frames", kDefaultFrames);
    try {
        const std::string clip = benchClip(kWidth, kHeight, frames);
        const std::string raw = rawFrames(clip, kWidth, kHeight, frames);
        const std::string report = scratchDirectory() + "/peaks";
        setenv("BRAW_BENCH_PEAK_REPORT", report.c_str(), 1);
        const std::vector<std::string> bridge = bridgeCommand(measuringTree(), clip, {});
        const std::vector<std::string> ffmpeg = ffmpegPipeCommand(kWidth, kHeight, {});
        const std::vector<std::string> floorFeeder = serialFeederCommand(clip, frames, 0, true);
        const double frameMb = double(kWidth) * kHeight * 8 / (1024 * 1024);
        const Peaks peaks = measurePeaks(bridge, report, raw, floorFeeder, ffmpeg, pairs);
        std::printf("\n%dx%d, %d frames, into -f null; one frame is %.1f MiB; decoder threads %s, %d rounds of three\n",
                    kWidth, kHeight, frames, frameMb, threadSetting().c_str(), pairs);
        const bool met = printPeaks(peaks, frameMb);
        std::printf("\nbench_export_memory: target %s\n", met ? "met" : "NOT met");
    } catch (const std::exception& failure) {
        std::fprintf(stderr, "bench_export_memory: %s\n", failure.what());
        return 1;
    }
    return 0;
}
