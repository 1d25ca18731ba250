// Running one piece of work on several threads at once, the calling thread among them.
#pragma once

#include <functional>

namespace standin
{

// Calls body(worker) for worker 0 .. count - 1, worker 0 on the calling thread and the others on threads of a
// pool shared by the process, and returns when all have returned. A call whose pool threads are busy runs
// the remaining workers itself, one after another, so the work must be shared out by the body itself (a
// shared counter), never split by worker number. body must not throw.
void runWorkers(int count, const std::function<void(int worker)>& body);

} // namespace standin
