// Progress of a long clip on standard error: frames done of the total and the rate, once a second.
#pragma once

#include <QElapsedTimer>

#include <cstdint>
#include <mutex>

namespace standin
{

// Says nothing during the program's first second, so quick clips stay quiet; then one line a second, and a
// last one when the final frame is done; the rate is over the frames since this progress began. Thread-safe.
class Progress
{
public:
    explicit Progress(uint64_t total);
    void frameDone();

private:
    std::mutex mutex_;
    QElapsedTimer clock_;
    uint64_t total_, done_ = 0;
    qint64 lastLine_ = 0; // on the program's clock; 0 before the first line
};

} // namespace standin
