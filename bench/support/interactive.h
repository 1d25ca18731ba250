// The helper's interactive mode and its plain reference side by side, each with its reader, timed per command.
#pragma once

#include "bench/support/process.h"
#include "bench/support/replyreader.h"

#include <cstdint>
#include <memory>
#include <string>

struct CommandTiming {
    double total = 0;  // seconds from sending the command to the block's last byte
    double toLine = 0; // seconds from sending the command to the end of the reply line
};

// One interactive process (the helper, or the plain reference) and the reader of its output.
class Interactive
{
public:
    explicit Interactive(const std::vector<std::string>& argv);

    // Asks for one frame and reads the reply line and the whole block.
    CommandTiming frame(int64_t index, int32_t maxSide);
    int pipeCapacity() const;
    const std::string& lastReply() const { return lastReply_; }

private:
    Conversation conversation_;
    ReplyReader reader_;
    std::string lastReply_;
};

// The helper and the plain reference on the same clip, under the environment as it is now; referenceOptions go
// to the reference before the clip (--copy: the reference with the copy every frame the helper hands out needs).
struct InteractivePair {
    InteractivePair(const std::string& clip, const std::vector<std::string>& referenceOptions);
    Interactive helper;
    Interactive reference;
};

// The thread count the helper and the reference run with, as set in the environment ("default (4)" when unset).
std::string threadSetting();
// Sets TALVERO_BRAW_CPU_THREADS, or unsets it for threads 0 (the helper's default).
void setThreads(int threads);

// A helper against plain reference comparison of one command kind, in paired, alternating runs of
// commandsPerRun commands each (more than one where a command takes so little that the scheduler's noise would
// swamp it). The helper and the reference decode interleaved frames (of equal cost), and no frame is asked for
// twice until the clip has been gone through, so neither side finds the other's frame in the processor's caches.
struct InteractiveComparison {
    std::vector<double> helper;          // seconds a command, command to last byte
    std::vector<double> reference;       // seconds a command, command to last byte
    std::vector<double> ratio;           // helper / reference, pair by pair
    std::vector<double> referenceDecode; // seconds a command, command to the reference's reply line
    std::vector<double> referenceWrite;  // seconds a command, reply line to the last byte of the block
    int helperPipe = 0;
    int referencePipe = 0;
    std::string helperReply;
    std::string referenceReply;
};

InteractiveComparison compareInteractive(const std::string& clip, int clipFrames, int32_t maxSide, int pairs,
                                         int commandsPerRun = 1, const std::vector<std::string>& referenceOptions = {});

// The comparison's figures, the ratio against target and where the time goes; returns whether it is met.
bool printInteractive(const InteractiveComparison& comparison, double target);
// The same comparison against the reference with the copy, in short: its figures and the ratio, no target.
void printAgainstCopyFloor(const InteractiveComparison& comparison);
