// Running one piece of work on several threads at once, the calling thread among them.
#pragma once

#include <functional>

namespace standin
{

// Calls body(worker) for worker 0 .. count - 1, worker 0 on the calling thread and the others on threads of a
// pool shared by the process, and returns when all have returned. A call whose pool threads are busy, or
// cannot be started, runs the remaining workers itself, one after another, or not at all when the tasks
// cannot even be queued (no memory): the work must be shared out by the body itself (a shared counter), never
// split by worker number. An exception of body, on whichever thread, is thrown by this call once every worker
// that began has returned; the workers not yet begun are then dropped.
void runWorkers(int count, const std::function<void(int worker)>& body);

} // namespace standin
