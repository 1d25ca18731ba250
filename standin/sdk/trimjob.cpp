// The trim job: a span of the clip's frames, with its sound and motion data cut to the same span, written
// into a new clip.
#include "trimjob.h"

#include "clip/clipformat.h"
#include "faults.h"
#include "job.h"

#include <algorithm>
#include <cmath>

namespace standin
{

namespace
{

// The index in a stream of streamRate samples per second at which frame `frame` starts.
uint64_t streamIndexAt(uint64_t frame, double frameRate, double streamRate, uint64_t streamCount)
{
    if (!(frameRate > 0) || !(streamRate > 0))
        return 0;
    const double at = std::floor(double(frame) * streamRate / frameRate + 1e-9);
    return at >= double(streamCount) ? streamCount : uint64_t(at);
}

class TrimJob final : public Job
{
public:
    TrimJob(std::shared_ptr<ClipContext> clip, QString destination, uint64_t first, uint64_t count)
        : Job(std::move(clip)), destination(std::move(destination)), first(first), count(count)
    {
    }

protected:
    void run() override
    {
        const HRESULT result = aborted() ? E_ABORT : trim();
        if (const auto target = callback())
            target->TrimComplete(this, result);
    }

private:
    // The result the job reports: a shape can make it fail without writing anything.
    HRESULT trim()
    {
        const QJsonValue forced = faults().shape("trimResult");
        if (!forced.isUndefined())
            return forcedResult(forced);
        ClipContent content = cutContent();
        return writeClip(destination, content, nullptr) ? S_OK : E_FAIL;
    }

    static HRESULT forcedResult(const QJsonValue& value)
    {
        if (value.isString())
            return HRESULT(value.toString().toUInt(nullptr, 0));
        return HRESULT(int64_t(value.toDouble()));
    }

    ClipContent cutContent()
    {
        const ClipFile& file = *context()->file;
        const QJsonObject source = file.description();
        const double frameRate = file.frameRate();
        ClipContent content;
        content.description = source;
        content.description.insert("frameCount", double(count));
        content.description.insert("startTimecode", frameMetadataFor(source, first).value("timecode"));
        content.frame = [this, &file](uint64_t index) {
            Mosaic mosaic;
            // A frame that cannot be read leaves the mosaic empty, and the writer refuses it.
            file.readMosaic(first + index, &mosaic);
            if (const auto target = callback())
                target->TrimProgress(this, float(double(index + 1) / double(count)));
            return mosaic;
        };
        if (const auto audio = file.audio())
            content.audio = cutAudio(*audio, frameRate);
        cutGyro(file, source, frameRate, &content);
        return content;
    }

    std::shared_ptr<AudioTrack> cutAudio(const AudioTrack& audio, double frameRate) const
    {
        auto cut = std::make_shared<AudioTrack>(audio);
        const uint64_t frameBytes = uint64_t(audio.channels) * (audio.bitDepth / 8);
        const uint64_t samples = frameBytes ? audio.pcm.size() / frameBytes : 0;
        const uint64_t begin = streamIndexAt(first, frameRate, audio.sampleRate, samples);
        const uint64_t end = streamIndexAt(first + count, frameRate, audio.sampleRate, samples);
        cut->pcm.assign(audio.pcm.begin() + ptrdiff_t(begin * frameBytes),
                        audio.pcm.begin() + ptrdiff_t(end * frameBytes));
        return cut;
    }

    void cutGyro(const ClipFile& file, const QJsonObject& source, double frameRate, ClipContent* content) const
    {
        const QJsonObject gyro = source.value("gyro").toObject();
        const uint64_t size = uint64_t(gyro.value("size").toDouble());
        const std::vector<float>& samples = file.gyroSamples();
        if (gyro.isEmpty() || size == 0)
            return;
        const uint64_t total = samples.size() / size;
        const double rate = gyro.value("rate").toDouble();
        const uint64_t begin = streamIndexAt(first, frameRate, rate, total);
        const uint64_t end = streamIndexAt(first + count, frameRate, rate, total);
        content->gyroSamples.assign(samples.begin() + ptrdiff_t(begin * size), samples.begin() + ptrdiff_t(end * size));
    }

    const QString destination;
    const uint64_t first;
    const uint64_t count;
};

} // namespace

HRESULT createTrimJob(std::shared_ptr<ClipContext> clip, const QString& destination, uint64_t frameIndex,
                      uint64_t frameCount, IBlackmagicRawClipProcessingAttributes*,
                      IBlackmagicRawFrameProcessingAttributes*, IBlackmagicRawJob** job)
{
    *job = new TrimJob(std::move(clip), destination, frameIndex, frameCount);
    return S_OK;
}

} // namespace standin
