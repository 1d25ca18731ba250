// Peak memory of a 4K export to ffmpeg's null output: the helper's own peak plus that of the ffmpeg it runs,
// against the peak of the same ffmpeg fed the same full-size raw frames by cat through a pipe of the same 1 MiB
// capacity, in paired, alternating runs. Target: at most one frame (width x height x 8 bytes) above.
//   bench_export_memory [--pairs N] [--frames N]
// The helper runs from a copy of the build tree whose bin/ffmpeg is ffmpeg_peak, which runs the real ffmpeg and
// reports both peaks (see support/ffmpegpeak.cpp).
#include "support/export.h"
#include "support/interactive.h"
#include "support/pairing.h"
#include "support/paths.h"
#include "support/report.h"

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <fstream>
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
    BridgePeaks peaks;
    if (!(in >> ffmpegKb >> helperKb >> peaks.pipeCapacity) || ffmpegKb <= 0 || helperKb <= 0)
        throw std::runtime_error("ffmpeg_peak left no report");
    peaks.helperMb = double(helperKb) / 1024;
    peaks.ffmpegMb = double(ffmpegKb) / 1024;
    return peaks;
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
        const std::vector<std::string> bridge = bridgeCommand(measuringTree(), clip, std::string());
        const std::vector<std::string> ffmpeg = ffmpegPipeCommand(kWidth, kHeight, std::string());
        const double frameMb = double(kWidth) * kHeight * 8 / (1024 * 1024);
        std::vector<double> helper, ffmpegUnderBridge, ffmpegWithCat, excess;
        BridgePeaks last;
        int catPipe = 0;
        pairedRuns(
            pairs, 0,
            [&](int) {
                last = bridgePeaks(bridge, report);
                helper.push_back(last.helperMb);
                ffmpegUnderBridge.push_back(last.ffmpegMb);
                return last.helperMb + last.ffmpegMb;
            },
            [&](int) {
                const CatRun run = catIntoFfmpeg(raw, ffmpeg);
                catPipe = run.pipeCapacity;
                ffmpegWithCat.push_back(double(run.ffmpeg.peakRssKb) / 1024);
                return ffmpegWithCat.back();
            });
        for (size_t i = 0; i < helper.size(); ++i)
            excess.push_back(helper[i] + ffmpegUnderBridge[i] - ffmpegWithCat[i]);
        std::printf("\n%dx%d, %d frames, into -f null; one frame is %.1f MiB; decoder threads %s, %d pairs\n", kWidth,
                    kHeight, frames, frameMb, threadSetting().c_str(), pairs);
        std::printf("  pipe capacity: bridge -> ffmpeg %d bytes, cat -> ffmpeg %d bytes\n", last.pipeCapacity, catPipe);
        std::printf("  %-44s %9s   %9s   %9s\n", "(min / median / max over the pairs)", "min", "median", "max");
        printSpread("helper's own peak", helper, 1, "MiB");
        printSpread("its ffmpeg's peak", ffmpegUnderBridge, 1, "MiB");
        printSpread("ffmpeg's peak fed by cat", ffmpegWithCat, 1, "MiB");
        printSpread("helper + its ffmpeg - ffmpeg with cat", excess, 1, "MiB");
        std::vector<double> inFrames;
        for (double mb : excess)
            inFrames.push_back(mb / frameMb);
        const bool met = printRatio("excess in frames", inFrames, 1.0);
        std::printf("\nbench_export_memory: target %s\n", met ? "met" : "NOT met");
    } catch (const std::exception& failure) {
        std::fprintf(stderr, "bench_export_memory: %s\n", failure.what());
        return 1;
    }
    return 0;
}
