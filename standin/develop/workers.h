// Running one piece of work on several threads at once, the calling thread among them.
#pragma once

#include <functional>

namespace standin
{

// Calls body(worker) on count threads (worker 0 on the calling thread) and returns when all have returned.
// The work must be shared out by the body itself (a shared counter), so that it is all done even when fewer
// threads could be started than asked for. body must not throw.
void runWorkers(int count, const std::function<void(int worker)>& body);

} // namespace standin
