// Keeping Qt's image code from waiting on, or dying in, pool threads that the system cannot give.
#pragma once

// QImage's smooth scale, its format and colour-space conversions, its image writers and the raster painter hand
// bands of large images to Qt's global thread pool and wait for them. A pool thread that cannot be created (a
// process limit) never runs its band, and the caller waits for ever; one that is created but finds no
// descriptor or no memory for its event dispatcher ends the process (GLib's "Creating pipes for GWakeup",
// "GSlice: failed to allocate", or an escaped std::bad_alloc). So the pool's threads are started once, while
// the process has no other thread, as many as there is room for (threads, descriptors and address space,
// each taken and given back first), with small stacks; they never expire, and the pool is left no room to
// create another, so that every later band goes to a thread that is known to run.
//
// Call on the main thread right after the application object, before any other thread is started; the two
// calls below make it where it was not made (a test, a benchmark), though then other threads may take from the
// room between its measure and its start. Later calls do nothing. Qt versions whose image code has a pool of its own in
// Qt Gui (6.6 on) are covered by keepQtImageWorkOnCaller instead: that pool cannot be reached from outside Qt.
void startQtImageThreads();

// True when at least one pool thread runs (or the image code does not use the global pool): then every QImage
// call may be made. Cheap once started; any thread.
bool qtImageThreadsReady();

// Throws what ran out when no pool thread runs (std::bad_alloc for the address space, a std::system_error with
// EMFILE or EAGAIN for descriptors or threads), so that image work answers as a failure instead of hanging.
void requireQtImageThreads();

// Before anything of Qt runs: on Qt versions whose image code uses Qt Gui's own pool, that pool is switched off
// (QT_NO_GUI_THREADPOOL, read once by Qt), so that its bands run on the thread that asked for the scale or the
// conversion. Its threads expire and are made anew at any later call, where a limit can refuse them, and
// nothing outside Qt can keep them; a band on the caller is slower but always done. Nothing on older Qt.
void keepQtImageWorkOnCaller();
