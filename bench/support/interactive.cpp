// The helper's interactive mode and its plain reference side by side, each with its reader, timed per command.
#include "bench/support/interactive.h"

#include "bench/support/pairing.h"
#include "bench/support/paths.h"
#include "bench/support/report.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>

// The reader takes the conversation's output, so conversation_ has to stay declared before
// reader_. Waiting here for the first line keeps process start and clip opening out of the first
// frame's time.
Interactive::Interactive(const std::vector<std::string>& argv) : conversation_(argv), reader_(conversation_.output())
{
    lastReply_ = reader_.line(); // the clip description, or the reference's ready line
}

// One command is in flight at a time: the next is sent only after the whole block has been read.
// Both times run from the same start, so total - toLine is the time the block took after its line.
CommandTiming Interactive::frame(int64_t index, int32_t maxSide)
{
    CommandTiming timing;
    const auto start = std::chrono::steady_clock::now();
    // For frame 5 at maxSide 256 this sends {"frame":5,"maxSide":256} and a newline.
    conversation_.send("{\"frame\":" + std::to_string(index) + ",\"maxSide\":" + std::to_string(maxSide) + "}\n");
    lastReply_ = reader_.line();
    timing.toLine = secondsSince(start);
    // The reply line tells how many bytes follow. All of them must be consumed, or the next line()
    // would start inside pixel data.
    reader_.skip(replyBytes(lastReply_));
    timing.total = secondsSince(start);
    return timing;
}

int Interactive::pipeCapacity() const
{
    // The leading :: is needed, as the member of the same name hides the free function here.
    return ::pipeCapacity(conversation_.output());
}

namespace
{

std::vector<std::string> referenceCommand(const std::string& clip, const std::vector<std::string>& options)
{
    std::vector<std::string> argv{buildPath("bench/plain_helper")};
    argv.insert(argv.end(), options.begin(), options.end());
    argv.push_back(clip);
    return argv;
}

} // namespace

// Both processes start here and live as long as the pair, so setThreads has to be called before
// this, not between runs.
InteractivePair::InteractivePair(const std::string& clip, const std::vector<std::string>& referenceOptions)
    : helper({buildPath("bin/brawhelper"), clip}), reference(referenceCommand(clip, referenceOptions))
{
}

// An empty variable is reported as the default too, just like an unset one.
std::string threadSetting()
{
    const char* threads = std::getenv("TALVERO_BRAW_CPU_THREADS");
    return threads && *threads ? threads : "default (4)";
}

// Changes this process's environment, which children receive when they start. Processes already
// running keep their old count.
void setThreads(int threads)
{
    if (threads > 0)
        setenv("TALVERO_BRAW_CPU_THREADS", std::to_string(threads).c_str(), 1);
    else
        unsetenv("TALVERO_BRAW_CPU_THREADS");
}

namespace
{

// The first run of each side is made in full but left out of the figures.
constexpr int kWarmupPairs = 1;

} // namespace

// Starts a fresh pair of processes on each call, lets pairedRuns alternate the two sides, and
// collects the reference's decode and write shares beside its totals.
InteractiveComparison compareInteractive(const std::string& clip, int clipFrames, int32_t maxSide, int pairs,
                                         int commandsPerRun, const std::vector<std::string>& referenceOptions)
{
    InteractivePair processes(clip, referenceOptions);
    InteractiveComparison c;
    // The helper gets the even frames and the reference the odd ones. With 4 commands a run, run
    // 1, command 2 gives frames 12 and 13. In a 48-frame clip run 6 wraps to 0 and 1; an even clip
    // length keeps the sides apart after the wrap.
    const auto frameOf = [&](int run, int command, int side) {
        return (2 * (run * commandsPerRun + command) + side) % clipFrames;
    };
    const PairedRuns runs = pairedRuns(
        pairs, kWarmupPairs,
        [&](int run) {
            double total = 0;
            for (int i = 0; i < commandsPerRun; ++i)
                total += processes.helper.frame(frameOf(run, i, 0), maxSide).total;
            return total / commandsPerRun;
        },
        [&](int run) {
            CommandTiming sum;
            for (int i = 0; i < commandsPerRun; ++i) {
                const CommandTiming timing = processes.reference.frame(frameOf(run, i, 1), maxSide);
                sum.total += timing.total;
                sum.toLine += timing.toLine;
            }
            // pairedRuns drops the warm-up from the totals it returns, but these two vectors are
            // filled past it, so they must skip the same runs. The run number counts from 0 with
            // the warm-up included.
            if (run >= kWarmupPairs) {
                c.referenceDecode.push_back(sum.toLine / commandsPerRun);
                c.referenceWrite.push_back((sum.total - sum.toLine) / commandsPerRun);
            }
            return sum.total / commandsPerRun;
        });
    c.helper = runs.subject;
    c.reference = runs.reference;
    c.ratio = runs.ratio;
    c.helperPipe = processes.helper.pipeCapacity();
    c.referencePipe = processes.reference.pipeCapacity();
    c.helperReply = processes.helper.lastReply();
    c.referenceReply = processes.reference.lastReply();
    return c;
}

bool printInteractive(const InteractiveComparison& c, double target)
{
    // Differing replies or capacities only mark the output; the figures are still printed and the
    // ratio still judged.
    std::printf("  replies: helper %s, reference %s%s\n", c.helperReply.c_str(), c.referenceReply.c_str(),
                c.helperReply == c.referenceReply ? "" : "  [REPLIES DIFFER: the comparison is not fair]");
    std::printf("  pipe capacity: helper %d bytes, reference %d bytes%s\n", c.helperPipe, c.referencePipe,
                c.helperPipe == c.referencePipe ? "" : "  [CAPACITIES DIFFER: the comparison is not fair]");
    std::printf("  %-44s %9s   %9s   %9s\n", "(min / median / max over the pairs)", "min", "median", "max");
    printSpread("helper, command to last byte", c.helper, 1e3, "ms");
    printSpread("reference, decode + plain write", c.reference, 1e3, "ms");
    printSpread("  its decode (command to reply line)", c.referenceDecode, 1e3, "ms");
    printSpread("  its write (reply line to last byte)", c.referenceWrite, 1e3, "ms");
    // The larger median names the limit, a tie going to decode. With 30 ms of decode and 10 ms of
    // write it prints decode at 75%.
    const double decode = spreadOf(c.referenceDecode).median;
    const double write = spreadOf(c.referenceWrite).median;
    std::printf("  the limit: %s (decode %.0f%% of the reference's median)\n",
                decode >= write ? "decode" : "the pipe write", 100 * decode / (decode + write));
    // Judged on the ratios taken pair by pair, not on the quotient of the two medians above.
    return printRatio("helper / reference", c.ratio, target);
}

// Returns nothing, so these cases do not enter the callers' count of targets met.
void printAgainstCopyFloor(const InteractiveComparison& c)
{
    std::printf("  against decode + the copy out of the SDK's buffer + plain write (plain_helper --copy)%s\n",
                c.helperReply == c.referenceReply && c.helperPipe == c.referencePipe
                    ? ""
                    : "  [REPLIES OR CAPACITIES DIFFER: the comparison is not fair]");
    printSpread("helper, command to last byte", c.helper, 1e3, "ms");
    printSpread("reference with the copy", c.reference, 1e3, "ms");
    printSpread("  its decode and copy (to reply line)", c.referenceDecode, 1e3, "ms");
    printSpread("  its write from the copy", c.referenceWrite, 1e3, "ms");
    printRatioFigures("helper / reference with the copy", c.ratio, "figures only: 1 is the floor itself");
}
