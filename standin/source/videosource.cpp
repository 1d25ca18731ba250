// ffprobe for a video's facts, ffmpeg for its frames and its sound.
#include "source/videosource.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>

#include <cmath>
#include <cstring>
#include <new>

namespace standin
{

namespace
{

// Turns a path or a "lavfi:" graph into ffmpeg input arguments, asks ffprobe about that input, and
// takes frames and sound from ffmpeg. One VideoInput serves each step, so probing and decoding
// open the same source. Short runs go through runToEnd, which collects the whole output, while
// frames stream through VideoFrames. There a reader thread hands frames to the caller through
// ready_, with the flags guarded by mutex_ and changes announced on changed_. The order is
// start(), next() for the frames, then finish().
constexpr int kProbeMilliseconds = 60000;
// Bounds the sound decode in readVideoSound too, which also has to run through a whole stream.
constexpr int kCountMilliseconds = 120000;

// "30000/1001" gives about 29.97 and a plain "25" gives 25. "0/0", an empty text or anything that
// is no number gives 0, which callers take as unknown.
double rate(const QString& fraction)
{
    const QStringList parts = fraction.split('/');
    const double num = parts.value(0).toDouble(), den = parts.size() > 1 ? parts[1].toDouble() : 1.0;
    return den > 0 && num > 0 ? num / den : 0;
}

// The ffprobe in the folder of the program the ffmpeg link leads to; empty when there is no such ffmpeg (never
// a name to look up in the current folder or the search path).
QString ffprobeBeside(const QString& ffmpeg)
{
    const QString target = QFileInfo(ffmpeg).canonicalFilePath();
    // canonicalFilePath() is empty for a path that does not exist, a dangling link included.
    if (target.isEmpty())
        return QString();
    return QFileInfo(target).dir().filePath(QStringLiteral("ffprobe"));
}

// Runs a short program to its end and gives what it printed; false with a message.
bool runToEnd(const QString& program, const QStringList& args, int milliseconds, QByteArray* out, QString* error)
{
    QProcess process;
    // The child reads end of file at once instead of waiting for input that never comes.
    process.setStandardInputFile(QProcess::nullDevice());
    process.start(program, args);
    if (!process.waitForStarted()) {
        *error = QStringLiteral("cannot start %1: %2").arg(program, process.errorString());
        return false;
    }
    if (!process.waitForFinished(milliseconds)) {
        process.kill();
        // kill() only sends the signal; this wait lets the process end before its QProcess is
        // destroyed.
        process.waitForFinished();
        *error = QStringLiteral("%1 took longer than %2 s").arg(QFileInfo(program).fileName()).arg(milliseconds / 1000);
        return false;
    }
    *out = process.readAllStandardOutput();
    // An exit code means something only after a normal exit, so a crash is tested for first. By
    // now out has been overwritten, even when this fails.
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        *error =
            QStringLiteral("%1 cannot read the source: %2")
                .arg(QFileInfo(program).fileName(), QString::fromLocal8Bit(process.readAllStandardError()).trimmed());
        return false;
    }
    return true;
}

void readVideoStream(const QJsonObject& s, const QJsonObject& format, VideoFacts* facts)
{
    facts->width = uint32_t(s.value("width").toInt());
    facts->height = uint32_t(s.value("height").toInt());
    facts->frameRate = rate(s.value("r_frame_rate").toString());
    if (facts->frameRate <= 0)
        facts->frameRate = rate(s.value("avg_frame_rate").toString());
    facts->transferTag = s.value("color_transfer").toString();
    // ffprobe's JSON gives nb_frames and the durations as strings but width and height as numbers,
    // hence the different conversions. A missing value becomes 0.
    const qulonglong frames = s.value("nb_frames").toString().toULongLong();
    double duration = s.value("duration").toString().toDouble();
    if (duration <= 0)
        duration = format.value("duration").toString().toDouble();
    // A stated count wins over a computed one. Otherwise 10.01 s at 30000/1001 gives 300; rounding
    // keeps a product just below 300 from losing a frame. With neither, frameCount is left as it
    // was.
    if (frames > 0)
        facts->frameCount = frames;
    else if (duration > 0 && facts->frameRate > 0)
        facts->frameCount = uint64_t(std::llround(duration * facts->frameRate));
}

} // namespace

bool videoInputFor(const QString& ffmpeg, const QString& source, VideoInput* input, QString* error)
{
    input->ffmpeg = ffmpeg;
    if (source.startsWith(QLatin1String("lavfi:"))) {
        // Drops the six characters of the prefix: "lavfi:testsrc=d=2" becomes the graph
        // "testsrc=d=2".
        input->args = QStringList{"-f", "lavfi", "-i", source.mid(6)};
        input->description = source;
        return true;
    }
    const QFileInfo file(source);
    if (!file.isFile() || !file.isReadable()) {
        *error = QStringLiteral("cannot read %1: no such readable file").arg(source);
        return false;
    }
    input->args = QStringList{"-i", QStringLiteral("file:") + file.absoluteFilePath()};
    input->description = source;
    return true;
}

// "testsrc=size=64x64:duration=2" matches at ":duration=", while "testsrc=rate=25" does not match.
// The leading [=:] keeps a longer word that merely ends in "d" from counting.
bool graphStatesLength(const QString& graph)
{
    // An option follows its filter's name (=) or another option (:).
    static const QRegularExpression length(QStringLiteral("[=:]\\s*(duration|d|end|end_frame|end_pts)\\s*="));
    return length.match(graph).hasMatch();
}

// Expects a freshly made VideoFacts: hasAudio and frameCount are tested here before anything may
// have set them.
bool probeVideo(const VideoInput& input, bool countFrames, VideoFacts* facts, QString* error)
{
    const QString ffprobe = ffprobeBeside(input.ffmpeg);
    if (ffprobe.isEmpty()) {
        *error = QStringLiteral("no ffmpeg at %1 to read %2 with").arg(input.ffmpeg, input.description);
        return false;
    }
    QStringList args{"-v",
                     "error",
                     "-of",
                     "json",
                     "-show_entries",
                     "stream=codec_type,width,height,r_frame_rate,avg_frame_rate,nb_frames,duration,"
                     "color_transfer,sample_rate,channels:format=duration"};
    args += input.args;
    QByteArray out;
    if (!runToEnd(ffprobe, args, kProbeMilliseconds, &out, error)) {
        *error = QStringLiteral("%1 is neither a picture Qt reads nor a video ffmpeg reads (%2)")
                     .arg(input.description, *error);
        return false;
    }
    // Output that is not JSON gives an empty object, so it ends in the "holds no video" error
    // below.
    const QJsonObject probe = QJsonDocument::fromJson(out).object();
    bool video = false;
    for (const QJsonValue& value : probe.value("streams").toArray()) {
        const QJsonObject s = value.toObject();
        // Only the first video stream is taken, the same one that start() maps as 0:v:0. Later
        // ones fail both tests and are passed over.
        if (!video && s.value("codec_type") == "video") {
            readVideoStream(s, probe.value("format").toObject(), facts);
            video = true;
        } else if (!facts->hasAudio && s.value("codec_type") == "audio") {
            facts->hasAudio = true;
            facts->sampleRate = uint32_t(s.value("sample_rate").toString().toUInt());
            facts->channels = uint32_t(s.value("channels").toInt());
        }
    }
    if (!video || facts->width == 0 || facts->height == 0) {
        *error = QStringLiteral("%1 holds no video that ffmpeg reads").arg(input.description);
        return false;
    }
    // Sound without a rate or a channel count cannot be laid out as PCM, so the video is treated
    // as having none.
    if (facts->sampleRate == 0 || facts->channels == 0)
        facts->hasAudio = false;
    if (facts->frameCount == 0 && countFrames) {
        QStringList count{"-v",   "error",         "-of",
                          "json", "-count_frames", "-select_streams",
                          "v:0",  "-show_entries", "stream=nb_read_frames"};
        count += input.args;
        if (!runToEnd(ffprobe, count, kCountMilliseconds, &out, error)) {
            *error += QStringLiteral(" (give --frames for a source that does not end)");
            return false;
        }
        const QJsonArray streams = QJsonDocument::fromJson(out).object().value("streams").toArray();
        // A missing or unreadable count gives 0 and the probe still succeeds, so callers must be
        // ready for frameCount 0.
        facts->frameCount = streams.at(0).toObject().value("nb_read_frames").toString().toULongLong();
    }
    return true;
}

VideoFrames::~VideoFrames()
{
    // No thread runs when start() was not called or failed, or when finish() has already joined
    // it.
    if (!reader_.joinable())
        return;
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        // Set under the mutex so that the reader cannot miss it between testing its condition and
        // going to sleep.
        stopping_ = true;
    }
    changed_.notify_all();
    child_.interrupt(); // a read blocked on the pipe then ends
    reader_.join();
}

// Call once per object: assigning to reader_ while it still holds a running thread would end the
// process.
bool VideoFrames::start(const VideoInput& input, uint32_t width, uint32_t height, uint64_t frames, QString* error)
{
    // 1920 x 1080 gives 12,441,600 bytes. The cast comes first so that the whole product is
    // computed in size_t.
    frameBytes_ = size_t(width) * height * 3 * sizeof(uint16_t);
    // The scaler reads the source's own colour matrix and range; the output is full-range RGB.
    const QString scale = QStringLiteral("scale=%1:%2:flags=bicubic:in_color_matrix=auto:in_range=auto:out_range=full")
                              .arg(width)
                              .arg(height);
    QStringList args{"-nostdin", "-v", "error"};
    args += input.args;
    args += QStringList{"-map", "0:v:0",    "-vf",      scale,     "-frames:v", QString::number(frames),
                        "-f",   "rawvideo", "-pix_fmt", "rgb48le", "pipe:1"};
    if (!child_.start(input.ffmpeg, args, error))
        return false;
    child_.growPipe(1 << 20);
    // Started last, because the reader uses frameBytes_ and child_ without taking the lock.
    reader_ = std::thread(&VideoFrames::readFrames, this);
    return true;
}

void VideoFrames::readFrames()
{
    std::vector<uint16_t> frame;
    for (;;) {
        try {
            // After a swap, frame holds a buffer that came back from the caller, or an empty one,
            // so memory is allocated only when that is too small. An exception leaving this thread
            // would end the process, so it is passed on as a flag.
            frame.resize(frameBytes_ / sizeof(uint16_t));
        } catch (const std::bad_alloc&) {
            std::lock_guard<std::mutex> lock(mutex_);
            ended_ = outOfMemory_ = true;
            changed_.notify_all();
            return;
        }
        // Read without the lock, so that next() can take the ready frame meanwhile.
        const bool whole = child_.readExactly(frame.data(), frameBytes_, nullptr);
        // rgb48le is little-endian on any machine, so a big-endian one swaps each value's bytes.
        if constexpr (__BYTE_ORDER__ != __ORDER_LITTLE_ENDIAN__) {
            for (uint16_t& v : frame)
                v = uint16_t(v >> 8 | v << 8);
        }
        std::unique_lock<std::mutex> lock(mutex_);
        if (!whole) {
            ended_ = true;
            changed_.notify_all();
            return;
        }
        // ready_ has room for one frame; the reader holds its second until next() empties the slot
        // or the destructor sets stopping_.
        changed_.wait(lock, [this] { return !hasReady_ || stopping_; });
        if (stopping_)
            return;
        ready_.swap(frame);
        hasReady_ = true;
        changed_.notify_all();
    }
}

bool VideoFrames::next(std::vector<uint16_t>* rgb)
{
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [this] { return hasReady_ || ended_; });
    // hasReady_ is tested before the end flags, so a frame read before the stream ended or memory
    // ran out is still delivered.
    if (!hasReady_ && outOfMemory_)
        throw std::bad_alloc();
    if (!hasReady_)
        return false;
    // The caller's old buffer goes into ready_ and from there back to the reader, so reusing one
    // vector saves allocations.
    rgb->swap(ready_);
    hasReady_ = false;
    changed_.notify_all();
    return true;
}

// Needs a successful start(): without a reader nothing sets ended_, and the wait would not return.
bool VideoFrames::finish(QString* error)
{
    bool ended = false;
    {
        std::unique_lock<std::mutex> lock(mutex_);
        changed_.wait(lock, [this] { return ended_ || hasReady_; });
        ended = ended_;
    }
    // The reader has reached the end of the output (or holds a frame nobody asked for, which -frames:v rules
    // out); only then is the child waited for, so that it cannot block on a full pipe.
    if (!ended) {
        *error = QStringLiteral("ffmpeg gave more frames than asked for");
        // The reader is left running here; the destructor stops and joins it.
        return false;
    }
    // Joined before child_.finish(), so that the two threads do not use child_ at once.
    if (reader_.joinable())
        reader_.join();
    const int status = child_.finish();
    if (status != 0) {
        *error = QStringLiteral("ffmpeg failed while decoding the source (exit status %1)").arg(status);
        return false;
    }
    return true;
}

// facts must come from probing this same input: ffmpeg is not told a rate or channel count, so its
// output is taken to have the probed ones.
std::shared_ptr<AudioTrack> readVideoSound(const VideoInput& input, const VideoFacts& facts, uint64_t sampleCount,
                                           QString* error)
{
    QStringList args{"-nostdin", "-v", "error"};
    args += input.args;
    args += QStringList{"-map", "0:a:0", "-f", "s16le", "-acodec", "pcm_s16le", "pipe:1"};
    QByteArray pcm;
    if (!runToEnd(input.ffmpeg, args, kCountMilliseconds, &pcm, error))
        return nullptr;
    auto track = std::make_shared<AudioTrack>();
    track->sampleRate = facts.sampleRate;
    track->channels = facts.channels;
    track->bitDepth = 16;
    // sampleCount is per channel, at two bytes a value: 48000 stereo samples take 192,000 bytes.
    // The zeros are the silence that remains where the decoded sound is shorter.
    track->pcm.assign(size_t(sampleCount) * facts.channels * 2, 0);
    std::memcpy(track->pcm.data(), pcm.constData(), std::min<size_t>(pcm.size(), track->pcm.size()));
    return track;
}

} // namespace standin
