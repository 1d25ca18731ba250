// Whether a command changes the rate or the timing of the clip's frames, so that the frames ffmpeg reads are no
// longer one for each frame of the film.
#pragma once

#include "commandlayout.h"

#include <QStringList>

// True when the clip's input options (a rate, a time offset or scale, a loop, a seek from the end), an output's
// rate or frame-rate mode, or a filter that is not one frame out for each frame in, at its time (fps, setpts,
// select, reverse, trim, ... anywhere in a chain or a graph), change which frames ffmpeg reads for the film.
// A chain the bridge cannot read with certainty (quoting, escapes, a script) counts as changing them.
bool changesFrameTiming(const QStringList& args, const CommandFile& clip);
