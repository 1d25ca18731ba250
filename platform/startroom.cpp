// Room for new threads, measured by taking it and giving it back. On macOS the thread count of livethreads.cpp
// and the same POSIX calls serve.
#include "platform/startroom.h"

#include "platform/livethreads.h"

#include <fcntl.h>
#include <pthread.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace
{

constexpr auto kReleaseWait = std::chrono::seconds(2);

// Placeholder threads that wait on one gate until they are all let go together.
class Placeholders
{
public:
    // Room for every thread's handle is made first, so that no started thread is ever left out of the list.
    Placeholders(int capacity, size_t stackBytes)
    {
        threads.reserve(size_t(capacity));
        pthread_attr_init(&attributes);
        pthread_attr_setstacksize(&attributes, stackBytes);
    }
    ~Placeholders()
    {
        {
            std::lock_guard<std::mutex> guard(lock);
            released = true;
        }
        release.notify_all();
        for (const pthread_t thread : threads)
            pthread_join(thread, nullptr);
        pthread_attr_destroy(&attributes);
    }
    Placeholders(const Placeholders&) = delete;
    Placeholders& operator=(const Placeholders&) = delete;

    // False when the system refuses one more (a process limit, no room for its stack) or the list is full.
    bool addOne()
    {
        if (threads.size() == threads.capacity())
            return false;
        pthread_t thread;
        if (pthread_create(&thread, &attributes, &Placeholders::wait, this) != 0)
            return false;
        threads.push_back(thread);
        return true;
    }

private:
    static void* wait(void* self)
    {
        auto* placeholders = static_cast<Placeholders*>(self);
        std::unique_lock<std::mutex> guard(placeholders->lock);
        placeholders->release.wait(guard, [&] { return placeholders->released; });
        return nullptr;
    }

    pthread_attr_t attributes;
    std::vector<pthread_t> threads;
    std::mutex lock;
    std::condition_variable release;
    bool released = false;
};

} // namespace

int roomForThreads(int wanted, size_t stackBytes)
{
    rlimit processes{};
    // Root is not held to the process limit, and no limit needs no measure; the stacks' room is measured apart.
    if (getuid() == 0 || (getrlimit(RLIMIT_NPROC, &processes) == 0 && processes.rlim_cur == RLIM_INFINITY))
        return wanted;
    const int before = liveThreads();
    int room = 0;
    try {
        Placeholders placeholders(wanted, stackBytes);
        while (room < wanted && placeholders.addOne())
            ++room;
    } catch (const std::exception&) { // no memory for the list of threads
        return 0;
    }
    // A joined thread still counts against the limit until the kernel has released it.
    const auto deadline = std::chrono::steady_clock::now() + kReleaseWait;
    while (before >= 0 && liveThreads() > before) {
        if (std::chrono::steady_clock::now() > deadline)
            return 0;
        std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
    return room;
}

int freeDescriptors(int upTo)
{
    std::vector<int> taken;
    taken.reserve(size_t(upTo > 0 ? upTo : 0));
    const int first = upTo > 0 ? open("/dev/null", O_RDONLY | O_CLOEXEC) : -1;
    if (first >= 0)
        taken.push_back(first);
    while (first >= 0 && int(taken.size()) < upTo) {
        const int another = fcntl(first, F_DUPFD_CLOEXEC, 0);
        if (another < 0)
            break;
        taken.push_back(another);
    }
    for (const int fd : taken)
        close(fd);
    return int(taken.size());
}

bool addressSpaceFree(size_t bytes)
{
    void* reserved = mmap(nullptr, bytes, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (reserved == MAP_FAILED)
        return false;
    munmap(reserved, bytes);
    return true;
}
