// A child that the kernel ends when this program ends.
#pragma once

// In the child between fork and exec: SIGKILL from the kernel when the thread that started it ends (Linux:
// prctl PR_SET_PDEATHSIG; QProcess starts the child from the main thread, which lives as long as the program).
// macOS has no such signal and this does nothing there: the lifeline watcher alone ends the group (a kqueue
// EVFILT_PROC with NOTE_EXIT on this program's process id would serve the watcher as well as its pipe).
void dieWithParent();
