// Decompression time of one 4096x2160 stand-in frame, on one thread and shared by several.
#include "clip/clipformat.h"
#include "clip/scene.h"

#include <QFileInfo>
#include <QTemporaryDir>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

using namespace standin;
using Clock = std::chrono::steady_clock;

namespace
{

// Workers that stay alive between frames, as a codec's would, so a round costs no thread start.
class Pool
{
public:
    explicit Pool(int size)
    {
        // Threads start in the constructor body, once the mutex, conditions and counters declared
        // after workers_ exist. Started from the initialiser list, loop could touch members not
        // yet constructed.
        for (int i = 0; i < size; ++i)
            workers_.emplace_back([this] { loop(); });
    }
    ~Pool()
    {
        {
            // Setting the flag under the mutex keeps a worker that has just tested its condition
            // from going to sleep past the notification.
            std::lock_guard<std::mutex> lock(mutex_);
            stop_ = true;
        }
        wake_.notify_all();
        for (auto& t : workers_)
            t.join();
    }
    // Runs task on every worker and waits for all of them.
    void run(const std::function<void()>& task)
    {
        std::unique_lock<std::mutex> lock(mutex_);
        // The task is stored before round_ moves, so a woken worker finds the new one. Workers
        // call it without the lock, which holds only because run does not return, and so cannot
        // replace it, until busy_ is back to 0. One caller at a time, therefore.
        task_ = task;
        busy_ = int(workers_.size());
        ++round_;
        wake_.notify_all();
        done_.wait(lock, [this] { return busy_ == 0; });
    }

private:
    void loop()
    {
        // Comparing round numbers lets each worker run a round exactly once: after round 1 its
        // seen equals round_ and it sleeps until run makes that 2. A thread that starts late still
        // finds 1 != 0 and joins in.
        uint64_t seen = 0;
        for (;;) {
            std::unique_lock<std::mutex> lock(mutex_);
            wake_.wait(lock, [&] { return stop_ || round_ != seen; });
            if (stop_)
                return;
            seen = round_;
            // Held during the task, the lock would make the workers take turns.
            lock.unlock();
            task_();
            lock.lock();
            if (--busy_ == 0)
                done_.notify_one();
        }
    }

    std::vector<std::thread> workers_;
    std::mutex mutex_;
    std::condition_variable wake_, done_;
    std::function<void()> task_;
    uint64_t round_ = 0;
    int busy_ = 0;
    bool stop_ = false;
};

double decodeMilliseconds(const ClipFile& clip, int threads, int rounds, std::vector<uint16_t>& out)
{
    Pool pool(threads);
    std::atomic<uint32_t> next{0};
    std::atomic<int> failures{0};
    auto task = [&] {
        // Each increment hands a band to one thread, so faster threads take more. Every thread
        // overshoots once: 10 bands on 4 threads leave next at 14, which is why each round must
        // reset it.
        for (uint32_t b = next++; b < clip.bandCount(0); b = next++)
            failures += clip.readBand(0, b, out.data()) ? 0 : 1;
    };
    next = 0;
    pool.run(task); // warm the page cache and each thread's decompression context
    double best = 1e9;
    for (int r = 0; r < rounds; ++r) {
        next = 0;
        const auto start = Clock::now();
        pool.run(task);
        best = std::min(best, std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    }
    // The count includes the warm-up, so a band that fails every time counts 21 times over 20
    // rounds. The time is returned regardless.
    if (failures)
        std::fprintf(stderr, "%d band reads failed\n", int(failures));
    return best;
}

} // namespace

int main()
{
    QTemporaryDir dir;
    QJsonObject d = defaultDescription();
    d.insert("width", 4096);
    d.insert("height", 2160);
    d.insert("frameCount", 1);
    const QString path = dir.filePath("bench.braw");
    // The callback refers to d, which has to outlive writeClip.
    ClipContent content{d, [&d](uint64_t i) { return renderScene(d, i); }, nullptr, {}};
    auto start = Clock::now();
    QString error;
    if (!writeClip(path, content, &error)) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 1;
    }
    const double writeMs = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    const auto clip = ClipFile::open(path, &error);
    if (!clip) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 1;
    }
    // Two bytes a pixel, about 17.7 MB.
    const double raw = 4096.0 * 2160 * 2;
    const double stored = double(QFileInfo(path).size());
    std::printf("4096x2160 frame: %u bands, %.1f MB stored of %.1f MB (%.0f%%), render+compress+write %.0f ms\n",
                clip->bandCount(0), stored / 1e6, raw / 1e6, 100 * stored / raw, writeMs);
    std::vector<uint16_t> out(size_t(4096) * 2160);
    const unsigned cores = std::thread::hardware_concurrency();
    for (int threads : {1, 2, 4, 8, 16}) {
        const double ms = decodeMilliseconds(*clip, threads, 20, out);
        std::printf("decompress with %2d thread%s: %6.2f ms (best of 20)%s\n", threads, threads == 1 ? " " : "s", ms,
                    unsigned(threads) > cores ? "  [more threads than cores]" : "");
    }
    return 0;
}
