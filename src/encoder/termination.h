// The end of an export that the editor cancels, or a person interrupts, by a signal.
#pragma once

// From now on SIGTERM, SIGINT and SIGHUP end the run at once (endRunNow): the encoder's process group is killed,
// the encoder and the lifeline watcher are reaped, and the program ends by that same signal, writing nothing. A
// first SIGINT while a film is under way (FilmOnInterrupt) lets the encoder finish it instead. A signal that was
// ignored when the program started stays ignored.
void endRunOnTerminationSignals();

// While it lives, a first SIGINT, as Ctrl-C sends it, asks the export to end its stream where it stands, so that
// ffmpeg finishes a film that plays; the run then ends by SIGINT once the encoder has finished (or its finish
// time-out is over) and every child is reaped. A second SIGINT, and SIGTERM or SIGHUP, still end everything at
// once. Declared before everything else of the run, so that it goes last.
class FilmOnInterrupt
{
public:
    FilmOnInterrupt();
    // Ends the program by SIGINT once one has come; waits for an ending under way on another thread.
    ~FilmOnInterrupt();
    FilmOnInterrupt(const FilmOnInterrupt&) = delete;
    FilmOnInterrupt& operator=(const FilmOnInterrupt&) = delete;
};

// True once a SIGINT has asked the film under way to be finished: no more frames are sent.
bool interruptRequested();
