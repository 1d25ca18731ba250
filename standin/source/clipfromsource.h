// Clips made from real pictures: a still, a video or a camera raw file as the frames (and sound) of a clip.
#pragma once

#include "clip/clipformat.h"

#include <QJsonObject>
#include <QString>

namespace standin
{

struct SourceRequest {
    QString picture;        // --from: a still Qt reads, a video ffmpeg reads, or "lavfi:GRAPH"
    QString raw;            // --from-raw: a camera raw file
    QString look = "video"; // --from-look: the look the clip is made for
    bool noise = true;      // --no-noise clears it
    bool sound = true;      // --no-audio clears it
    bool still = false;     // --static: every frame shows the picture as it is, without the pan
    bool sizeGiven = false, fpsGiven = false, framesGiven = false; // otherwise the source's own, where it has them
    bool cameraGiven = false, whiteBalanceGiven = false, isoGiven = false; // otherwise a raw file's own
    QString ffmpeg;                                                        // the ffmpeg beside the tools
};

// Reads the source, sets in description what it fixes (size, rate, frame count, camera and white balance of
// a raw file, its frame metadata, the sound) and gives content the frames and the sound. The frames are made
// when the writer asks for them, one at a time; a failure then throws std::runtime_error with a message.
// False with a message for a source that cannot be read.
bool prepareSourceClip(const SourceRequest& request, QJsonObject& description, ClipContent* content, QString* error);

} // namespace standin
