// The end of an export that the editor cancels by ending the program with a signal.
#pragma once

// From now on SIGTERM, SIGINT and SIGHUP kill the encoder's process group when one is attached to the run
// (ChildJob), and end the program at once with exit status 128 + the signal's number, writing nothing. A
// signal that was ignored when the program started stays ignored.
void endRunOnTerminationSignals();
