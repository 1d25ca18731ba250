// Running the bands of one pass over a frame on helper threads of the program's own, the calling thread among them.
#pragma once

#include <functional>

// Calls work(band) once for every band 0 .. bands - 1 and returns when all have returned. Helper threads share
// the bands with the calling thread; bands that no helper has taken are run by the calling thread itself, so
// a helper that could not be started, or one that is busy with another pass, delays nothing and is never
// waited for: the call waits only for bands some thread has begun. There is one helper fewer than the cores
// the process may run on (at most 15). An exception of work, on whichever thread, is thrown by this call once
// every begun band has returned; the bands not yet begun are then skipped. work must not depend on which
// thread runs a band.
void runBands(int bands, const std::function<void(int band)>& work);
