// Work shared among a few threads that start and end with one call, for the clip tool's one-off passes.
#pragma once

#include <functional>

namespace standin
{

// Runs share() on up to threads threads at once, the calling thread among them, and returns when all have
// returned. Threads that cannot be started (a process limit, no memory for a stack) are done without, so
// share() must take its work from a shared counter until none is left, never split it by thread. The first
// exception of share(), on whichever thread, is thrown once every thread has returned.
void shareOnThreads(int threads, const std::function<void()>& share);

} // namespace standin
