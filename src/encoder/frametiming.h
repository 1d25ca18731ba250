// Whether a command changes the rate or the timing of the clip's frames, so that the frames ffmpeg reads are no
// longer one for each frame of the film.
#pragma once

#include "encoder/commandlayout.h"

#include <QStringList>

// True when the clip's input options (a rate, a time offset or scale, a loop, a seek from the end), an output's
// rate or frame-rate mode, or a filter that is not one frame out for each frame in, at its time (fps, setpts,
// select, reverse, trim, ... anywhere in a chain or a graph), change which frames ffmpeg reads for the film.
// A chain the bridge cannot read with certainty (quoting, escapes, a script) counts as changing them.
bool changesFrameTiming(const QStringList& args, const CommandFile& clip);

// ffmpeg reads the pipe in a time base of one frame, where the clip's file has a finer one: a setpts in an output's
// video chain would round the times it sets (half a frame, for 0.5*PTS) to whole frames of the clip. Such a chain
// gets "settb=AVTB," before it, so that the times stay as from the file; every other chain stays as written.
void keepFineTimes(QStringList& args);
