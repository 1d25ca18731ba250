// The text of the gyroscope samples array, made on worker threads and written in order.
#pragma once

#include "app/output/chunkwriter.h"
#include "session/motionsamples.h"

#include <condition_variable>
#include <cstddef>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

// Writes "[[a,b,c],[d,e,f],...]" exactly as Qt's compact writer writes the samples array. The samples are cut
// into runs whose text fits one slot; workers format the runs ahead into a ring of slots while the calling
// thread writes them out in order, so formatting overlaps the writes and uses the free cores. With no worker
// (one core, or no thread could be started) the calling thread formats each run itself. The threads are
// started in the constructor, before anything is written, and joined in the destructor.
class SamplesText
{
public:
    SamplesText(const MotionSamples& samples, unsigned workers);
    ~SamplesText();
    SamplesText(const SamplesText&) = delete;
    SamplesText& operator=(const SamplesText&) = delete;

    void write(ChunkWriter& out);

private:
    struct Slot {
        std::unique_ptr<char[]> bytes;
        size_t length = 0;
        size_t run = 0;
        bool ready = false;
    };

    void work();
    // Formats run into its slot; returns the length of its text.
    size_t format(size_t run, char* out) const;

    const MotionSamples& samples;
    size_t samplesPerRun = 0;
    size_t runs = 0;
    std::vector<Slot> ring;
    std::mutex lock;
    std::condition_variable changed;
    size_t nextRun = 0; // the next run a worker takes
    size_t written = 0; // runs written out; run r may use its slot once run r - ring.size() is written
    bool stopping = false;
    std::vector<std::thread> threads;
};

// The workers worth starting on this machine: the cores beyond the writing thread's, at most four.
unsigned sampleTextWorkers();
