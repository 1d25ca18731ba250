// The encoder bridge's command analysis: where the clip is, which frames go out at which size, and the
// argument list rewritten so that ffmpeg reads raw video from its standard input.
#pragma once

#include "encoder/scalechain.h"

#include <QString>
#include <QStringList>

#include <cstdint>

// brawhelper's own command line taken apart: "--ffmpeg", the settings string, then ffmpeg's arguments.
struct CommandInput {
    QStringList encoderArgs;  // ffmpeg's arguments as the editor wrote them
    QString settings;         // the RAW settings string; empty when the command line ends before it
    qsizetype inputIndex = 0; // position of the first "-i" in encoderArgs
    QString clipPath;         // the element after it
};

// Throws "Missing BRAW input" when there is no "-i" with an element after it, and refuses an input seek that is
// neither a plain number nor a time in ffmpeg's syntax, in ffmpeg's own words, since ffmpeg never sees it.
CommandInput findInput(const QStringList& arguments);

// The numbers of the export, and the argument list with the input seek taken out.
struct CommandAnalysis {
    QStringList encoderArgs;
    qsizetype inputIndex = 0; // of "-i" in encoderArgs, after the seek went
    double startSeconds = 0;
    double pipeRate = 0;
    int64_t firstFrame = 0;
    int64_t frameLimit = 0;
    int32_t maxSide = 0;
    QStringList clipLimits; // the clip input's own "-t" and "-to", which its sound input takes as well
    // Frames of one pass over the clip from firstFrame; the stream starts again at firstFrame after them.
    int64_t passFrames = 0;
    bool startFromEnd = false; // the start came from a seek from the end, which the sound input takes as it stands
    QStringList soundOptions;  // further options of the clip's input that its sound input takes as they stand
};

// Works out the plan's numbers from the clip's frame count, stored rate and size (0 x 0 when unknown: then
// only a scale of two plain sides sets a long side). Where the command changes the rate or the timing of the
// frames, the limit is the clip's end (or its passes): ffmpeg then stops reading when it has what it needs. Throws for
// a clip without frames and for "-frames:v",
// "-t" or "-vf" standing last with no value after it.
CommandAnalysis analyseCommand(const CommandInput& input, int64_t frameCount, float frameRate, int clipWidth = 0,
                               int clipHeight = 0);

// The list ffmpeg receives: the pipe input of width x height frames in place of the clip, and the clip
// again as the last input when the command takes audio from input 0.
QStringList pipeArguments(const CommandAnalysis& analysis, const QString& clipPath, int width, int height);

// The clip's path as ffmpeg is to read it for the sound: unchanged, or as a "file:" URL of the same relative path
// where ffmpeg would take it for something else. A relative name that holds a colon can read as a protocol
// ("concat:a.braw", "subfile,,start,0,end,0,,:a.braw"), and "-" as ffmpeg's standard input, the frame pipe;
// an absolute path always reads as the file.
QString soundInputPath(const QString& clipPath);

// The stored single-precision rate widened and snapped to the nearest common rate within 0.0001.
double pipeRateFor(float frameRate);
