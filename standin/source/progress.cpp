// Progress lines on standard error.
#include "progress.h"

#include <cstdio>

namespace standin
{

namespace
{

constexpr qint64 kQuietMilliseconds = 1000;

} // namespace

Progress::Progress(uint64_t total) : total_(total)
{
    clock_.start();
}

void Progress::frameDone()
{
    const std::lock_guard<std::mutex> lock(mutex_);
    ++done_;
    const qint64 now = clock_.elapsed();
    const bool last = done_ == total_;
    if (now < kQuietMilliseconds || (!last && now - lastLine_ < kQuietMilliseconds))
        return;
    lastLine_ = now;
    std::fprintf(stderr, "brawclip: %llu of %llu frames, %.1f frames/s\n", static_cast<unsigned long long>(done_),
                 static_cast<unsigned long long>(total_), double(done_) * 1000.0 / double(now > 0 ? now : 1));
}

} // namespace standin
