// The encoder bridge's analysis of an ffmpeg command line whose input is a RAW clip.
#pragma once

#include <QImage>
#include <QString>
#include <QStringList>

#include <cstdint>

class Session;

struct EncoderPlan {
    QStringList encoderArgs; // the rewritten ffmpeg argument list, handed to ffmpeg unchanged
    QString clipPath;        // the element after the first "-i"
    double startSeconds = 0; // input seek; 0 without one
    double pipeRate = 0;     // frame rate announced for the pipe input
    int64_t firstFrame = 0;  // first clip frame to send
    int64_t frameLimit = 0;  // frames to send at most; 0 or negative: none
    int64_t passFrames = 0;  // frames of one pass from firstFrame; after them the stream starts again there
    int32_t maxSide = 0;     // long-side limit of every decode; 0: full size
    QImage firstImage;       // frame firstFrame, decoded; its size is the pipe's video size
};

// Takes brawhelper's whole argument list (program path first) and a Session that is not yet open; opens it
// and returns the plan. Throws a runtime error with one message; nothing is started then.
EncoderPlan planEncoder(const QStringList& arguments, Session& session);
