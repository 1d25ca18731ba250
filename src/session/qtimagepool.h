// Keeping Qt's image code from waiting on pool threads that were never started.
#pragma once

// QImage's smooth scale and its format conversions hand bands of large images to Qt's global thread pool and
// wait for them. A pool thread that cannot be created (a process limit, an address-space cap) never runs its
// band and the caller waits for ever: Qt only prints a warning. This starts the pool's threads once, as many
// as there is room for, keeps them (no expiry) and leaves the pool no room to create another, so that every
// later band goes to a thread that is known to run. Qt versions whose image code has a pool of its own in
// Qt Gui (6.6 on) are covered by keepQtImageWorkOnCaller instead: that pool cannot be reached from outside Qt.
//
// True when at least one pool thread runs. False when none could be started, and then no QImage call that
// may use the pool must be made; while no thread could be started at all, the next call tries again. Cheap
// once the pool runs; main thread only.
bool qtImagePoolReady();

// Before anything of Qt runs: on Qt versions whose image code uses Qt Gui's own pool, that pool is switched off
// (QT_NO_GUI_THREADPOOL, read once by Qt), so that its bands run on the thread that asked for the scale or the
// conversion. Its threads expire and are made anew at any later call, where a limit can refuse them, and
// nothing outside Qt can keep them; a band on the caller is slower but always done. Nothing on older Qt.
void keepQtImageWorkOnCaller();
