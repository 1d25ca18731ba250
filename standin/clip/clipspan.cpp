// Copying a span of frames of one clip, with its sound and motion samples, into a new clip.
#include "clip/clipformat.h"
#include "clip/clipwriter.h"

#include <cmath>

namespace standin
{

namespace
{

// The share of a stream of count samples at rate that belongs to frames [first, first + frames) of a clip at
// frameRate; to the stream's end when the span reaches the clip's end.
void sampleSpan(uint64_t count, double rate, uint64_t first, uint64_t frames, const ClipFile& clip, uint64_t* start,
                uint64_t* length)
{
    // Turns a frame number into a sample number: at 24 fps and 48000 Hz, frame 12 gives 12 / 24 *
    // 48000 = 24000. Both edges of a span are rounded from their own frame number, so two
    // adjoining spans meet at the same sample with no gap or overlap. The cap at count leaves an
    // empty span where the stream ends before the picture does.
    auto at = [&](uint64_t frame) {
        const double sample = std::round(double(frame) / double(clip.frameRate()) * rate);
        return sample > 0 ? std::min<uint64_t>(count, uint64_t(sample)) : 0;
    };
    *start = at(first);
    // A span that reaches the last frame takes the rest of the stream, so sound running on past
    // the picture is kept.
    const uint64_t end = first + frames >= clip.frameCount() ? count : at(first + frames);
    *length = end > *start ? end - *start : 0;
}

std::shared_ptr<AudioTrack> soundSpan(const ClipFile& source, uint64_t first, uint64_t frames)
{
    const auto sound = source.audio();
    if (!sound)
        return nullptr;
    // The copy carries the format over; its samples are then replaced from the source track, not
    // from the copy itself.
    auto cut = std::make_shared<AudioTrack>(*sound);
    // Bytes of one sample across the channels: 2 channels of 24 bits give 2 * 3 = 6.
    const uint64_t frameBytes = uint64_t(sound->channels) * (sound->bitDepth / 8);
    uint64_t start = 0, length = 0;
    // A zero frameBytes is passed on as a count of 0, which avoids the division and gives an empty
    // cut.
    sampleSpan(frameBytes ? sound->pcm.size() / frameBytes : 0, sound->sampleRate, first, frames, source, &start,
               &length);
    cut->pcm.assign(sound->pcm.begin() + ptrdiff_t(start * frameBytes),
                    sound->pcm.begin() + ptrdiff_t((start + length) * frameBytes));
    return cut;
}

std::vector<float> motionSpan(const ClipFile& source, uint64_t first, uint64_t frames)
{
    const QJsonObject gyro = source.description().value("gyro").toObject();
    const auto size = uint64_t(gyro.value("size").toDouble());
    const uint64_t stored = source.gyroFloatCount();
    if (size == 0 || stored == 0)
        return {};
    uint64_t start = 0, length = 0;
    sampleSpan(stored / size, gyro.value("rate").toDouble(), first, frames, source, &start, &length);
    // Only the span is read: the whole motion data of a long clip is hundreds of MB.
    std::vector<float> span(length * size);
    if (!source.readGyroFloats(start * size, span.size(), span.data()))
        return {};
    return span;
}

} // namespace

bool writeClipSpan(const ClipFile& source, uint64_t firstFrame, uint64_t frameCount, const QString& path,
                   const std::function<void(float)>& progress, QString* error)
{
    // Compared by subtraction, since firstFrame + frameCount could wrap around; the first test
    // keeps the subtraction itself from wrapping. In a clip of 100 frames, a span of 20 from frame
    // 90 is refused because 20 > 10.
    if (firstFrame > source.frameCount() || frameCount > source.frameCount() - firstFrame) {
        if (error)
            *error = QStringLiteral("frames %1 to %2 lie outside the clip's %3 frames")
                         .arg(firstFrame)
                         .arg(firstFrame + frameCount)
                         .arg(source.frameCount());
        return false;
    }
    ClipContent content;
    content.description = source.description();
    // Sound and motion counts need no change here: normalise() in the writer derives them from the
    // samples that were cut.
    content.description.insert("frameCount", double(frameCount));
    // The new clip starts at the timecode of the span's first frame, so firstFrame 24 at 24 fps
    // turns 01:00:00:00 into 01:00:01:00.
    if (source.description().value("startTimecode").isString())
        content.description.insert("startTimecode",
                                   frameMetadataFor(source.description(), firstFrame).value("timecode").toString());
    content.audio = soundSpan(source, firstFrame, frameCount);
    content.gyroSamples = motionSpan(source, firstFrame, frameCount);
    std::vector<uint8_t> band;
    std::vector<uint16_t> sums;
    // The writer counts i from 0 in the new clip, hence firstFrame + i in the source. The two
    // buffers above are captured by reference and reused from frame to frame.
    const FrameSource frames = [&](uint64_t i, const ClipFacts&, CompressedFrame* out, QString* e) {
        out->payload.clear();
        out->bandSizes.clear();
        for (uint32_t b = 0; b < source.bandCount(firstFrame + i); ++b) {
            if (!source.readStoredBand(firstFrame + i, b, &band)) {
                *e = QStringLiteral("cannot read frame %1 of the source clip").arg(firstFrame + i);
                return false;
            }
            out->payload.insert(out->payload.end(), band.begin(), band.end());
            out->bandSizes.push_back(uint32_t(band.size()));
        }
        // The writer hands in the same CompressedFrame again, so the sums of the frame before must
        // go even when this frame has none.
        out->blockSums.clear();
        // Four values for each 8 x 8 block: 1920 x 1080 gives 240 * 135 * 4 = 129600.
        sums.resize(size_t(source.width() / 8) * (source.height() / 8) * 4);
        if (!sums.empty() && source.readBlockSums(firstFrame + i, sums.data()))
            out->blockSums.assign(reinterpret_cast<const uint8_t*>(sums.data()),
                                  reinterpret_cast<const uint8_t*>(sums.data() + sums.size()));
        if (progress)
            progress(float(double(i + 1) / double(frameCount)));
        return true;
    };
    return writeClipFrom(path, FileSink::Existing::Refuse, content, frames, error);
}

} // namespace standin
