// The stand-in's own decode (read job, decompression, development) through its SDK interface, at 1080p and 4K,
// full and eighth scale, with 1, 4 and 15 threads, on a clip of 48 frames that the decodes go through in order,
// so that no frame's data is still in the processor's caches from the last time it was read. Rounds alternate
// between the thread counts; the speed-ups are taken round by round. Figures, no target.
//   bench_decode [--rounds N]
#include "bench/support/interactive.h"
#include "bench/support/pairing.h"
#include "bench/support/paths.h"
#include "bench/support/plaindecoder.h"
#include "bench/support/report.h"

#include <QCoreApplication>

#include <chrono>
#include <cstdio>
#include <exception>
#include <memory>

namespace
{

constexpr int kClipFrames = 48;
constexpr int kThreadCounts[] = {1, 4, 15};
constexpr int kCounts = 3;
constexpr int kDefaultRounds = 9;

struct Decoder {
    Decoder(const std::string& clip, int threads)
    {
        setThreads(threads);
        session.open(QString::fromStdString(clip), QStringLiteral("camera"));
        plain = std::make_unique<PlainDecoder>(session);
    }
    Session session;
    std::unique_ptr<PlainDecoder> plain;
    int next = 0;
};

// Seconds a frame, over framesPerRound frames that continue where the last round of this decoder stopped.
double round(Decoder& decoder, int32_t maxSide, int framesPerRound)
{
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < framesPerRound; ++i) {
        decoder.plain->decode(decoder.next, maxSide);
        decoder.next = (decoder.next + 1) % kClipFrames;
    }
    return secondsSince(start) / framesPerRound;
}

void measure(const std::string& clip, const char* size, const char* scale, int32_t maxSide, int rounds)
{
    Decoder* decoders[kCounts];
    std::unique_ptr<Decoder> owned[kCounts];
    for (int t = 0; t < kCounts; ++t) {
        owned[t] = std::make_unique<Decoder>(clip, kThreadCounts[t]);
        decoders[t] = owned[t].get();
        round(*decoders[t], maxSide, 1); // sets up the codec's workers
    }
    const int framesPerRound = maxSide ? 24 : 8;
    std::vector<double> seconds[kCounts];
    std::vector<double> fourOverOne, fifteenOverFour;
    for (int r = 0; r < rounds; ++r) {
        double took[kCounts];
        for (int k = 0; k < kCounts; ++k) { // the order turns from round to round
            const int t = (r + k) % kCounts;
            took[t] = round(*decoders[t], maxSide, framesPerRound);
        }
        for (int t = 0; t < kCounts; ++t)
            seconds[t].push_back(took[t]);
        fourOverOne.push_back(took[0] / took[1]);
        fifteenOverFour.push_back(took[1] / took[2]);
    }
    std::printf("\n%s, %s scale, %d-frame clip, %d rounds of %d frames per thread count\n", size, scale, kClipFrames,
                rounds, framesPerRound);
    std::printf("  %-44s %9s   %9s   %9s\n", "(min / median / max over the rounds)", "min", "median", "max");
    for (int t = 0; t < kCounts; ++t) {
        printSpread(std::to_string(kThreadCounts[t]) + " thread" + (t ? "s" : "") + ", a frame", seconds[t], 1e3, "ms");
        std::printf("  %-44s %9.1f frames/s at the median\n", "", 1 / spreadOf(seconds[t]).median);
    }
    printSpread("speed-up, 4 threads over 1", fourOverOne, 1, "x");
    printSpread("speed-up, 15 threads over 4", fifteenOverFour, 1, "x");
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv); // the SDK is found beside this program
    printMachine("bench_decode");
    std::printf("figures with no target: the decode that the references of the other benchmarks are made of\n");
    const int rounds = intOption(argc, argv, "--rounds", kDefaultRounds);
    try {
        for (const auto& size : {std::pair<int, int>{1920, 1080}, {4096, 2160}}) {
            const std::string clip = benchClip(size.first, size.second, kClipFrames);
            const std::string name = std::to_string(size.first) + "x" + std::to_string(size.second);
            measure(clip, name.c_str(), "full", 0, rounds);
            measure(clip, name.c_str(), "eighth", std::max(size.first, size.second) / 8, rounds);
        }
    } catch (const std::exception& failure) {
        std::fprintf(stderr, "bench_decode: %s\n", failure.what());
        return 1;
    }
    return 0;
}
