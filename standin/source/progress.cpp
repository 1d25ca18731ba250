// Progress lines on standard error.
#include "source/progress.h"

#include <cstdio>

namespace standin
{

namespace
{

constexpr qint64 kQuietMilliseconds = 1000;

QElapsedTimer startedClock()
{
    QElapsedTimer clock;
    clock.start();
    return clock;
}

// Started with the program: the first second of a make includes reading and probing its source, so that any
// make that takes more than a second in all reports how far it has come.
const QElapsedTimer kSinceStart = startedClock();

} // namespace

Progress::Progress(uint64_t total) : total_(total)
{
    clock_.start();
}

void Progress::frameDone()
{
    const std::lock_guard<std::mutex> lock(mutex_);
    ++done_;
    const qint64 now = kSinceStart.elapsed();
    const bool last = done_ == total_;
    if (now < kQuietMilliseconds || (!last && lastLine_ > 0 && now - lastLine_ < kQuietMilliseconds))
        return;
    lastLine_ = now;
    const qint64 recording = clock_.elapsed();
    std::fprintf(stderr, "brawclip: %llu of %llu frames, %.1f frames/s\n", static_cast<unsigned long long>(done_),
                 static_cast<unsigned long long>(total_),
                 double(done_) * 1000.0 / double(recording > 0 ? recording : 1));
}

} // namespace standin
