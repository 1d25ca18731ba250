// The clip input's options that decide which of its frames ffmpeg reads, and when: a seek from its end, passes
// over it, the accuracy of its seek, and the time offset and scale that its sound input must take as well.
#pragma once

#include "encoder/commandlayout.h"

#include <QStringList>

#include <cstdint>
#include <optional>

struct InputTiming {
    std::optional<double> fromEnd; // a negative "-sseof" in seconds, when no "-ss" stands beside it
    int64_t passes = 1;            // "-stream_loop N" gives N + 1 passes; 0 means passes without end
    bool accurateSeek = true;      // false under "-noaccurate_seek": the seek lands on the frame at or before it
    std::optional<double> offset;  // "-itsoffset" in seconds
    QStringList soundOptions;      // those options as the clip's sound input takes them, unchanged
};

// Reads those options among the clip's own (clip, whose end is its "-i") and takes out of args the ones a pipe
// cannot act on, "-sseof" and "-stream_loop", which the bridge then acts on itself; clip and inputIndex follow.
// A value ffmpeg would refuse ("-sseof 1", "-stream_loop x") stays in place, so that ffmpeg refuses it.
// hasSeek: the clip's input has a "-ss", which ffmpeg then uses in place of "-sseof".
InputTiming takeInputTiming(QStringList& args, qsizetype& inputIndex, CommandFile clip, bool hasSeek);
