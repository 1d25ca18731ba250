// Videos as a clip's source: probed with ffprobe, decoded frame by frame by ffmpeg into 16-bit RGB.
#pragma once

#include "source/childreader.h"

#include "clip/clipformat.h"

#include <QString>
#include <QStringList>

#include <condition_variable>
#include <mutex>
#include <thread>

#include <cstdint>
#include <memory>
#include <vector>

namespace standin
{

// How ffmpeg is given the source: a file (as "file:" and its absolute path, so that no name is taken for an
// option or a protocol), or with the prefix "lavfi:" one of ffmpeg's filter graph sources.
struct VideoInput {
    QString ffmpeg;      // the ffmpeg beside the tools
    QStringList args;    // the input options, ending in "-i" and the input
    QString description; // for messages
};

// The ffmpeg next to this program (the link the build makes), and its input arguments for source.
bool videoInputFor(const QString& ffmpeg, const QString& source, VideoInput* input, QString* error);

struct VideoFacts {
    uint32_t width = 0, height = 0;
    double frameRate = 0;
    uint64_t frameCount = 0; // 0: the source does not say
    QString transferTag;     // ffprobe's "color_transfer"
    bool hasAudio = false;
    uint32_t sampleRate = 0, channels = 0;
};

// Whether a filter graph (the text after "lavfi:") states where it ends: a source's "duration" or "d", or a
// trim's end or duration. Such a graph is counted by decoding it, like a file; any other may never end.
bool graphStatesLength(const QString& graph);

// Asks the ffprobe beside ffmpeg about the first video stream and the first sound stream. countFrames also
// decodes the video to count its frames (bounded in time) when the container does not say.
bool probeVideo(const VideoInput& input, bool countFrames, VideoFacts* facts, QString* error);

// The first video stream's frames scaled to width x height, as 16-bit RGB (three values a pixel, row-major),
// read from ffmpeg's output pipe by a thread of its own one frame ahead of the caller, so that ffmpeg decodes
// and writes the next frame while the caller works on the last: at most three frames in memory.
class VideoFrames
{
public:
    VideoFrames() = default;
    ~VideoFrames();
    VideoFrames(const VideoFrames&) = delete;
    VideoFrames& operator=(const VideoFrames&) = delete;

    bool start(const VideoInput& input, uint32_t width, uint32_t height, uint64_t frames, QString* error);
    // The next frame into rgb (resized to width x height x 3); false at the end of the stream. A frame that
    // ended early is dropped, and rgb keeps what it held.
    bool next(std::vector<uint16_t>* rgb);
    // Waits for ffmpeg to end; false with a message when it failed.
    bool finish(QString* error);

private:
    void readFrames();

    ChildReader child_;
    size_t frameBytes_ = 0;
    std::thread reader_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<uint16_t> ready_; // the frame read ahead, when hasReady_
    bool hasReady_ = false, ended_ = false, stopping_ = false;
    bool outOfMemory_ = false; // the reader found no memory for a frame: next() throws std::bad_alloc
};

// The first sound stream as 16-bit PCM at its own rate and channel count, cut or padded with silence to
// sampleCount samples; null with a message when ffmpeg cannot decode it.
std::shared_ptr<AudioTrack> readVideoSound(const VideoInput& input, const VideoFacts& facts, uint64_t sampleCount,
                                           QString* error);

} // namespace standin
