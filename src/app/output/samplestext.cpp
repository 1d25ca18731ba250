// The text of the gyroscope samples array, made on worker threads and written in order.
#include "app/output/samplestext.h"

#include "app/output/jsonfloat.h"
#include "platform/usablecores.h"

#include <algorithm>
#include <exception>

namespace
{

constexpr size_t kSlotBytes = size_t(2) << 20;
constexpr unsigned kMaxWorkers = 4;

} // namespace

unsigned sampleTextWorkers()
{
    return std::min(kMaxWorkers, usableCores() - 1);
}

SamplesText::SamplesText(const MotionSamples& samples, unsigned workers) : samples(samples)
{
    // Upper bound for one sample: a comma for each value, one of them spare for the comma between
    // samples, and two brackets. Three values take at most 3 * 25 + 2 = 77 bytes, so a run holds
    // 2097152 / 77 = 27235 samples.
    const size_t sampleBytes = size_t(samples.size) * (kMaxJsonFloatText + 1) + 2;
    samplesPerRun = std::max<size_t>(1, kSlotBytes / sampleBytes);
    runs = (samples.count() + samplesPerRun - 1) / samplesPerRun;
    ring.resize(std::max<size_t>(2, size_t(workers) * 2));
    // A sample too long for the usual slot gets a run of its own and slots of its size.
    for (Slot& slot : ring)
        slot.bytes.reset(new char[std::max(kSlotBytes, sampleBytes)]);
    for (unsigned i = 0; i < workers && runs > 1; ++i) {
        try {
            threads.emplace_back([this] { work(); });
        } catch (const std::exception&) { // a process limit, or no memory for a stack
            break;                        // the runs no worker takes are formatted by the writing thread
        }
    }
}

SamplesText::~SamplesText()
{
    {
        // Set under the lock, so that a worker about to wait cannot miss the wake-up.
        std::lock_guard<std::mutex> guard(lock);
        stopping = true;
    }
    changed.notify_all();
    for (std::thread& thread : threads)
        thread.join();
}

size_t SamplesText::format(size_t run, char* out) const
{
    char* p = out;
    const size_t first = run * samplesPerRun;
    const size_t last = std::min(samples.count(), first + samplesPerRun);
    for (size_t i = first; i < last; ++i) {
        // i counts across the whole array, so each later run opens with the comma that joins it to
        // the one before.
        if (i > 0)
            *p++ = ',';
        *p++ = '[';
        const float* values = samples.sample(i);
        for (uint32_t j = 0; j < samples.size; ++j) {
            if (j > 0)
                *p++ = ',';
            p = writeJsonFloat(p, values[j]);
        }
        *p++ = ']';
    }
    return size_t(p - out);
}

void SamplesText::work()
{
    std::unique_lock<std::mutex> guard(lock);
    for (;;) {
        const size_t run = nextRun;
        if (stopping || run >= runs)
            return;
        ++nextRun;
        // The run is claimed before its slot is free. With 8 slots, run 8 waits until run 0 has
        // been written.
        changed.wait(guard, [&] { return stopping || run < written + ring.size(); });
        if (stopping)
            return;
        Slot& slot = ring[run % ring.size()];
        // Formatting needs no lock: the slot belongs to whoever claimed the run until that run is
        // written.
        guard.unlock();
        const size_t length = format(run, slot.bytes.get());
        guard.lock();
        slot.length = length;
        slot.run = run;
        slot.ready = true;
        changed.notify_all();
    }
}

void SamplesText::write(ChunkWriter& out)
{
    out.append("[", 1);
    for (size_t run = 0; run < runs && !out.failed(); ++run) {
        Slot& slot = ring[run % ring.size()];
        std::unique_lock<std::mutex> guard(lock);
        // Every earlier run is written by now, so the slot is free without waiting. Moving nextRun
        // on under the lock keeps workers off this run.
        if (nextRun <= run) {
            // No worker has taken it (there are none, or they are behind): format it here.
            nextRun = run + 1;
            guard.unlock();
            slot.length = format(run, slot.bytes.get());
            guard.lock();
        } else {
            changed.wait(guard, [&] { return slot.ready && slot.run == run; });
        }
        // Workers can go on formatting during a slow write; this slot stays untouched because
        // written has not moved yet.
        guard.unlock();
        out.write(slot.bytes.get(), slot.length);
        guard.lock();
        slot.ready = false;
        // Hands the slot on to run + ring.size(), whose worker may be waiting for it.
        written = run + 1;
        changed.notify_all();
    }
    out.append("]", 1);
}
