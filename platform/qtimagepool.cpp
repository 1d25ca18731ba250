// The pool's threads started up front in room known to be free, and their count frozen.
#include "platform/qtimagepool.h"

#include "platform/startroom.h"
#include "platform/usablecores.h"

#include <QSemaphore>
#include <QThreadPool>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <memory>
#include <mutex>
#include <new>
#include <system_error>

namespace
{

// Qt's bands need little stack: their buffers are a few pages and their tables are on the heap. Small stacks
// leave an address-space limit to the frames.
constexpr size_t kStackBytes = size_t(1) << 20;
// What a started thread takes beside its stack: the event dispatcher Qt gives every thread (GLib's main
// context and its slices), Qt's thread data, the thread's own storage.
constexpr size_t kThreadOverheadBytes = size_t(4) << 20;
// GLib wakes a dispatcher through an eventfd, or a pipe where there is none.
constexpr int kDescriptorsPerThread = 2;
// What stays for the work itself: the first thread leaves little, since no image can be handled without it;
// each further one only speeds the image work up and must leave the files, pipes and frames their room.
constexpr int kDescriptorsKeptByFirst = 2;
constexpr int kDescriptorsKeptByMore = 24;
constexpr size_t kAddressKeptByFirst = size_t(16) << 20;
constexpr size_t kAddressKeptByMore = size_t(96) << 20;
constexpr int kMaxThreads = 16;
// Only a safety net for a warning that a logging rule hid: a thread that did start arrives within moments.
constexpr int kArrivalMs = 10000;

int descriptorsFor(int threads)
{
    return kDescriptorsPerThread * threads + (threads > 1 ? kDescriptorsKeptByMore : kDescriptorsKeptByFirst);
}

size_t addressFor(int threads)
{
    return (kStackBytes + kThreadOverheadBytes) * size_t(threads) +
           (threads > 1 ? kAddressKeptByMore : kAddressKeptByFirst);
}

// What ran out when no pool thread could be had: 0 while one runs, else ENOMEM, EMFILE or EAGAIN.
std::atomic<int> shortage{EAGAIN};
std::atomic<bool> ready{false};

// The most threads up to wanted that the descriptors and the address space have room for, with shortage set
// to what stopped the first.
int affordableThreads(int wanted)
{
    const int descriptors = freeDescriptors(descriptorsFor(wanted));
    int threads = wanted;
    while (threads > 0 && descriptorsFor(threads) > descriptors)
        --threads;
    if (threads == 0) {
        shortage = EMFILE;
        return 0;
    }
    while (threads > 0 && !addressSpaceFree(addressFor(threads)))
        --threads;
    if (threads == 0) {
        shortage = ENOMEM;
        return 0;
    }
    threads = roomForThreads(threads, kStackBytes);
    if (threads == 0)
        shortage = EAGAIN;
    return threads;
}

std::atomic<int> failedStarts{0};
QtMessageHandler previousHandler = nullptr;

// Counts Qt's word that a thread could not be created; it is no concern of the user's.
void countFailedStarts(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if ((type == QtWarningMsg || type == QtCriticalMsg) && message.startsWith(QLatin1String("QThread::start:"))) {
        ++failedStarts;
        return;
    }
    if (previousHandler)
        previousHandler(type, context, message);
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
bool startPool(QThreadPool* pool, int threads)
{
    pool->setExpiryTimeout(-1);
    pool->setStackSize(uint(kStackBytes));
    pool->setMaxThreadCount(threads);
    auto warmup = std::make_shared<Warmup>();
    failedStarts = 0;
    previousHandler = qInstallMessageHandler(countFailedStarts);
    int handedOut = 0;
    try {
        for (; handedOut < threads; ++handedOut)
            pool->start([warmup] {
                warmup->arrived.release();
                warmup->gate.acquire();
            });
    } catch (const std::bad_alloc&) { // no memory for a task: the pool keeps the threads made so far
        shortage = ENOMEM;
    }
    qInstallMessageHandler(previousHandler);
    if (handedOut < threads)
        pool->setMaxThreadCount(std::max(handedOut, 1));
    // Qt says at once when a start fails; one arrival shows that the threads run at all.
    const int started = handedOut - failedStarts;
    const bool running = started > 0 && warmup->arrived.tryAcquire(1, kArrivalMs);
    warmup->gate.release(handedOut);
    return running;
}

void startOnce()
{
#if QT_VERSION < QT_VERSION_CHECK(6, 6, 0)
    QThreadPool* pool = QThreadPool::globalInstance();
    if (!pool)
        return;
    const int threads = affordableThreads(std::min({pool->maxThreadCount(), int(usableCores()), kMaxThreads}));
    if (threads == 0) {
        // No thread object is made at all: Qt's pool would make one at the first band and wait on it.
        pool->setMaxThreadCount(1);
        return;
    }
    ready = startPool(pool, threads);
    if (ready)
        shortage = 0;
#else
    ready = true;
    shortage = 0;
#endif
}

std::once_flag started;

} // namespace

void startQtImageThreads()
{
    std::call_once(started, startOnce);
}

bool qtImageThreadsReady()
{
    startQtImageThreads();
    return ready;
}

void requireQtImageThreads()
{
    if (qtImageThreadsReady())
        return;
    if (shortage == ENOMEM)
        throw std::bad_alloc();
    throw std::system_error(shortage == EMFILE ? EMFILE : EAGAIN, std::generic_category());
}

void keepQtImageWorkOnCaller()
{
#if QT_VERSION >= QT_VERSION_CHECK(6, 6, 0)
    qputenv("QT_NO_GUI_THREADPOOL", "1");
#endif
}
