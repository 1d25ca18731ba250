// The end of an export that the editor cancels by ending the program with a signal.
#pragma once

// From now on SIGTERM, SIGINT and SIGHUP kill the encoder's process group when one is attached to the run
// (ChildJob), reap the encoder and stand down the lifeline watcher, and then end the program by that same
// signal, writing nothing. A signal that was ignored when the program started stays ignored.
void endRunOnTerminationSignals();
