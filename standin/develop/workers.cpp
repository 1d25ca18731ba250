// Worker threads for one development, started for it and joined before it returns.
#include "workers.h"

#include <system_error>
#include <thread>
#include <vector>

namespace standin
{

void runWorkers(int count, const std::function<void(int worker)>& body)
{
    std::vector<std::thread> threads;
    threads.reserve(count > 1 ? count - 1 : 0);
    for (int worker = 1; worker < count; ++worker) {
        try {
            threads.emplace_back(body, worker);
        } catch (const std::system_error&) {
            break; // the threads already started and this one share the work
        }
    }
    body(0);
    for (std::thread& thread : threads)
        thread.join();
}

} // namespace standin
