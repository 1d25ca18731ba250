// The pool's threads started up front in room known to be free, and their count frozen.
#include "qtimagepool.h"

#include "livethreads.h"

#include <QSemaphore>
#include <QThread>
#include <QThreadPool>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

namespace
{

// Only a safety net for a warning that a logging rule hid: a thread that did start arrives within moments.
constexpr int kArrivalMs = 10000;
constexpr auto kReleaseWait = std::chrono::seconds(2);

std::atomic<int> failedStarts{0};
QtMessageHandler previousHandler = nullptr;

// Counts Qt's word that a thread could not be created; it is no concern of the editor's.
void countFailedStarts(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if ((type == QtWarningMsg || type == QtCriticalMsg) && message.startsWith(QLatin1String("QThread::start:"))) {
        ++failedStarts;
        return;
    }
    if (previousHandler)
        previousHandler(type, context, message);
}

// How many more threads the process can have now, up to wanted: as many as could be started here, each given
// back (joined, and on Linux counted out by the kernel) before this returns.
int roomForThreads(int wanted)
{
    const int before = liveThreads();
    std::mutex lock;
    std::condition_variable release;
    bool released = false;
    std::vector<std::thread> placeholders;
    for (int i = 0; i < wanted; ++i) {
        try {
            placeholders.emplace_back([&] {
                std::unique_lock<std::mutex> guard(lock);
                release.wait(guard, [&] { return released; });
            });
        } catch (const std::exception&) { // a process limit, or no memory for a stack or the vector
            break;
        }
    }
    {
        std::lock_guard<std::mutex> guard(lock);
        released = true;
    }
    release.notify_all();
    for (std::thread& placeholder : placeholders)
        placeholder.join();
    // A joined thread still counts against the limit until the kernel has released it.
    const auto deadline = std::chrono::steady_clock::now() + kReleaseWait;
    while (before >= 0 && liveThreads() > before) {
        if (std::chrono::steady_clock::now() > deadline)
            return 0;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return int(placeholders.size());
}

// The tasks that hold each new pool thread until all have been handed out, so that each takes a thread of
// its own. Shared, because a task that starts late may outlive the call.
struct Warmup {
    QSemaphore arrived;
    QSemaphore gate;
};

// A pool thread whose start fails is never run and counts as active for ever: work given to it is never done,
// and the pool's last wait at the application's end never returns. So the pool is given only as many threads
// as were just shown to fit, all at once, and never another: with no expiry, every thread object the pool
// made stays waiting or active, and the pool creates one only when fewer than maxThreadCount are active and
// none is waiting; with maxThreadCount equal to the number of thread objects, fewer active means one is
// waiting, which is given the work. When all are active, work is queued for the running ones.
enum class PoolState { Untouched, Ready, Broken };

PoolState startPool()
{
    QThreadPool* pool = QThreadPool::globalInstance();
    if (!pool)
        return PoolState::Broken;
    const int threads = roomForThreads(pool->maxThreadCount());
    if (threads == 0)
        return PoolState::Untouched; // no thread object of the pool can be left unstarted: try again later
    pool->setExpiryTimeout(-1);
    pool->setMaxThreadCount(threads);
    auto warmup = std::make_shared<Warmup>();
    failedStarts = 0;
    previousHandler = qInstallMessageHandler(countFailedStarts);
    for (int i = 0; i < threads; ++i)
        pool->start([warmup] {
            warmup->arrived.release();
            warmup->gate.acquire();
        });
    qInstallMessageHandler(previousHandler);
    const bool running = failedStarts < threads && warmup->arrived.tryAcquire(1, kArrivalMs);
    warmup->gate.release(threads);
    return running ? PoolState::Ready : PoolState::Broken;
}

} // namespace

void keepQtImageWorkOnCaller()
{
#if QT_VERSION >= QT_VERSION_CHECK(6, 6, 0)
    qputenv("QT_NO_GUI_THREADPOOL", "1");
#endif
}

bool qtImagePoolReady()
{
    static PoolState state = PoolState::Untouched;
    if (state == PoolState::Untouched)
        state = startPool();
    return state == PoolState::Ready;
}
