// Choosing the kind of source, taking the clip's facts from it and handing the writer its frames.
#include "source/clipfromsource.h"

#include "clip/clipfacts.h"
#include "clip/recordedvalues.h"
#include "source/grainseed.h"
#include "source/inversedevelop.h"
#include "source/panzoom.h"
#include "source/progress.h"
#include "source/rawsource.h"
#include "source/sensorsites.h"
#include "source/stillsource.h"
#include "source/transfer.h"
#include "source/videosource.h"

#include <cmath>
#include <cstdio>
#include <future>
#include <stdexcept>
#include <system_error>

namespace standin
{

namespace
{

// The largest even size with the picture's shape that the clip format takes.
void clipSizeFor(uint32_t width, uint32_t height, QJsonObject& d)
{
    // The 1.0 keeps small pictures from being enlarged. Area shrinks with the square of the scale,
    // hence the root: a picture with four times kMaxArea gets at most 0.5.
    double scale = std::min({1.0, double(kMaxSide) / width, double(kMaxSide) / height,
                             std::sqrt(double(kMaxArea) / (double(width) * height))});
    // The cast cuts the fraction and the mask clears the lowest bit, so 1079.6 becomes 1079 and
    // then 1078. The floor of 2 keeps a very thin picture from ending with a side of 0.
    const auto w = std::max<uint32_t>(2, uint32_t(width * scale) & ~1u);
    const auto h = std::max<uint32_t>(2, uint32_t(height * scale) & ~1u);
    d.insert("width", double(w));
    d.insert("height", double(h));
}

uint32_t widthOf(const QJsonObject& d)
{
    return uint32_t(d.value("width").toDouble());
}
uint32_t heightOf(const QJsonObject& d)
{
    return uint32_t(d.value("height").toDouble());
}
// JSON numbers are doubles, so the count is converted back here. A missing entry reads as 0, so
// the description must have its frame count before the frame functions are built.
uint64_t framesOf(const QJsonObject& d)
{
    return uint64_t(d.value("frameCount").toDouble());
}

// A source whose frames are a pan over (or the plain view of) fixed signal planes.
void planeFrames(std::shared_ptr<const SignalPlanes> planes, const QJsonObject& d, bool noise, bool still,
                 ClipContent* content)
{
    SensorSites sensor = sensorSites(d, noise);
    if (noise) {
        // The seed covers the description as it stands now and every signal plane, so callers must
        // have finished the size and the other entries of d before they get here.
        GrainSeed seed(d);
        for (const std::vector<float>& plane : planes->plane)
            seed.add(plane.data(), plane.size() * sizeof(float));
        sensor.grain = seed.value();
    }
    const uint32_t w = widthOf(d), h = heightOf(d);
    const PanZoom pan(planes->width, planes->height, w, h, framesOf(d));
    // The frame function may be copied, so the counter is shared between its copies. The planes
    // are shared the same way, while the sensor, the pan and the sizes are captured by value and
    // outlive this call.
    auto progress = std::make_shared<Progress>(framesOf(d));
    content->frame = [=](uint64_t index) {
        // A still clip holds the view at that of frame 0, but recordSites gets the real index in
        // either case.
        const View view = pan.view(still ? 0 : index);
        Mosaic m = recordSites(sensor, w, h, index, viewRows(*planes, view, w));
        progress->frameDone();
        return m;
    };
}

bool prepareRaw(const SourceRequest& r, QJsonObject& d, ClipContent* content, QString* error)
{
    RawPicture raw;
    const auto black = uint32_t(d.value("blackLevel").toDouble(kRecordedBlackLevel)),
               white = uint32_t(d.value("whiteLevel").toDouble(kRecordedWhiteLevel));
    if (!readRawPicture(r.raw, black, white, &raw, error))
        return false;
    // What the options fixed stays as they say.
    if (r.cameraGiven)
        raw.camera.clear();
    // These facts are dropped before describeRawPicture carries the picture's facts into the
    // description; dropping them afterwards would come too late to keep the options' values.
    raw.hasWhiteBalance = raw.hasWhiteBalance && !r.whiteBalanceGiven;
    if (r.isoGiven)
        raw.iso = 0;
    describeRawPicture(raw, d);
    const bool sameSize = !r.sizeGiven || (widthOf(d) == raw.mosaic.width && heightOf(d) == raw.mosaic.height);
    // A static raw clip hands out the file's mosaic site for site, with no resampling, so a
    // requested size is accepted only if it equals the mosaic's.
    if (r.still && !sameSize) {
        *error = QStringLiteral("--static keeps the raw file's mosaic of %1x%2; leave out --size")
                     .arg(raw.mosaic.width)
                     .arg(raw.mosaic.height);
        return false;
    }
    if (!r.sizeGiven) {
        d.insert("width", double(raw.mosaic.width));
        d.insert("height", double(raw.mosaic.height));
    }
    if (r.still) {
        // The mosaic is moved out of raw, so nothing after this may use raw.mosaic; the branch
        // returns before the plane path, which needs it. Each frame is a copy of the one shared
        // mosaic.
        auto mosaic = std::make_shared<const Mosaic>(std::move(raw.mosaic));
        auto progress = std::make_shared<Progress>(framesOf(d));
        content->frame = [mosaic, progress](uint64_t) {
            progress->frameDone();
            return *mosaic;
        };
        return true;
    }
    // The file's own noise is in its mosaic already.
    planeFrames(std::make_shared<const SignalPlanes>(rawPlanes(raw.mosaic, black)), d, false, false, content);
    return true;
}

bool prepareStill(const SourceRequest& r, QJsonObject& d, ClipContent* content, QString* error)
{
    QImage picture;
    if (!readStill(r.picture, &picture, error))
        return false;
    // The size has to be settled first: the planes are built at the clip's size, and the grain
    // seed hashes the description that contains it.
    if (!r.sizeGiven)
        clipSizeFor(uint32_t(picture.width()), uint32_t(picture.height()), d);
    std::string gamma;
    if (!gammaOfLook(r.look, withDefaults(d), &gamma, error))
        return false;
    const InverseDevelopment inverse(withDefaults(d), gamma);
    auto planes = std::make_shared<const SignalPlanes>(stillPlanes(picture, widthOf(d), heightOf(d), inverse));
    planeFrames(planes, d, r.noise, r.still, content);
    return true;
}

// The frames ffmpeg decodes, each developed backwards as it arrives; a source that ends early repeats its
// last frame. The next frame is recorded on a thread of its own while the writer compresses the last one.
struct VideoState {
    VideoFrames frames;
    InverseDevelopment inverse;
    SensorSites sensor;
    uint32_t width, height;
    // Counts the frames really decoded. It stays behind the frame index once the source has ended.
    uint64_t delivered = 0, frameCount;
    // Keeps its pixels between calls, as a source that ended early is recorded again from this
    // buffer.
    std::vector<uint16_t> rgb;
    GrainSeed seed; // over the description and every frame so far: clips part as soon as their pictures do
    Progress progress;
    // Declared last, so that it is waited for before anything it uses goes.
    std::future<Mosaic> next;
    VideoState(const QJsonObject& d, const std::string& gamma, bool noise)
        : inverse(d, gamma), sensor(sensorSites(d, noise)), width(widthOf(d)), height(heightOf(d)),
          frameCount(framesOf(d)), seed(d), progress(framesOf(d))
    {
    }
    ~VideoState()
    {
        // wait() and not get(): an exception stored by the recording thread must not leave the
        // destructor.
        if (next.valid())
            next.wait();
    }
    // Frames are asked for in order, so the one recorded ahead is always the one asked for.
    Mosaic frame(uint64_t index)
    {
        // get() ends the recording ahead before another one starts, so only one record() at a time
        // touches the decoder, rgb and the seed, and no lock is needed. It also rethrows what
        // record() threw on the other thread, so the writer meets a failure when it asks for that
        // frame.
        Mosaic m = next.valid() ? next.get() : record(index);
        // Nothing is started after the last frame: with a frameCount of 3, index 2 leaves next
        // empty.
        if (index + 1 < frameCount) {
            try {
                next = std::async(std::launch::async, [this, index] { return record(index + 1); });
            } catch (const std::system_error&) {
                // No thread to record ahead on (a process limit): the next frame is recorded when asked for.
            }
        }
        return m;
    }
    Mosaic record(uint64_t index);
};

// Takes the next decoded picture, or keeps the previous one when there is none, and turns it into
// a mosaic row by row. The decoder and the seed only move forward, so the calls must come in index
// order, each index once.
Mosaic VideoState::record(uint64_t index)
{
    if (frames.next(&rgb)) {
        ++delivered;
        seed.add(rgb.data(), rgb.size() * sizeof(uint16_t));
        // The grain of frame n depends on frames 0 to n, so it is set before the sites are
        // recorded. A repeated frame adds nothing and keeps the last seed.
        sensor.grain = seed.value();
    } else if (delivered == 0) {
        QString error;
        frames.finish(&error);
        throw std::runtime_error("the video gave no frame");
    } else if (delivered == index) {
        // The condition holds for one index only, so the message appears once: with 10 frames
        // delivered it is true at index 10 and no longer at 11.
        std::fprintf(stderr, "brawclip: the video ended after %llu frames; the last one is repeated\n",
                     static_cast<unsigned long long>(delivered));
    }
    if (index + 1 == frameCount) {
        QString error;
        // The decoder's end is checked only if it delivered every frame; a failure then fails the
        // clip at its last frame. A video that ended early has had its message and goes through
        // with repeated frames.
        if (delivered == frameCount && !frames.finish(&error))
            throw std::runtime_error(error.toStdString());
    }
    const uint32_t w = width;
    const uint16_t* pixels = rgb.data();
    const InverseDevelopment& inv = inverse;
    Mosaic m = recordSites(sensor, width, height, index, [w, pixels, &inv](uint32_t y, float* signal) {
        const uint16_t* row = pixels + size_t(y) * w * 3;
        // Without mixing between channels, one code gives the signal of its site. Otherwise all
        // three signals are worked out from the whole pixel and the one the site sees is kept.
        if (inv.channelsIndependent()) {
            for (uint32_t x = 0; x < w; ++x) {
                const int c = siteChannel(x, y);
                signal[x] = inv.channelSignal(c, row[3 * x + c]);
            }
            return;
        }
        for (uint32_t x = 0; x < w; ++x) {
            float s[3];
            inv.signal(row + 3 * x, s);
            signal[x] = s[siteChannel(x, y)];
        }
    });
    progress.frameDone();
    return m;
}

bool prepareVideo(const SourceRequest& r, QJsonObject& d, ClipContent* content, QString* error)
{
    VideoInput input;
    VideoFacts facts;
    // A filter graph source may never end: only files and graphs that say where they end are counted by
    // decoding them.
    const bool graph = r.picture.startsWith(QLatin1String("lavfi:"));
    // mid(6) cuts off the "lavfi:" prefix. A count given by the options makes decoding for the
    // count needless.
    const bool count = !r.framesGiven && (!graph || graphStatesLength(r.picture.mid(6)));
    if (!videoInputFor(r.ffmpeg, r.picture, &input, error) || !probeVideo(input, count, &facts, error))
        return false;
    if (!isDisplayTransfer(facts.transferTag))
        std::fprintf(stderr,
                     "brawclip: the video's transfer \"%s\" is no display transfer; its codes are taken "
                     "as they are\n",
                     facts.transferTag.toUtf8().constData());
    if (!r.sizeGiven)
        clipSizeFor(facts.width, facts.height, d);
    // The rate is rounded to float precision first, so 24000/1001 is stored as about 23.9760246
    // and not as the nearest double.
    if (!r.fpsGiven && facts.frameRate > 0)
        d.insert("frameRate", double(float(facts.frameRate)));
    if (!r.framesGiven) {
        // A graph that was not counted can arrive here with 0 frames. It is refused, since the
        // writer needs a definite number.
        if (facts.frameCount == 0) {
            *error = QStringLiteral("cannot tell how many frames %1 holds%2; give --frames")
                         .arg(r.picture, graph && !count ? QStringLiteral(" (a filter graph without a duration may "
                                                                          "never end)")
                                                         : QString());
            return false;
        }
        d.insert("frameCount", double(facts.frameCount));
    }
    std::string gamma;
    if (!gammaOfLook(r.look, withDefaults(d), &gamma, error))
        return false;
    if (r.sound && facts.hasAudio) {
        // The sound is as long as the clip, not the source: 48 frames at 24 per second and 48000
        // Hz make 96000 samples. A rate that neither the options nor the probe gave falls back to
        // the recorded default.
        const double seconds = framesOf(d) / d.value("frameRate").toDouble(kRecordedFrameRate);
        const auto samples = uint64_t(std::llround(seconds * facts.sampleRate));
        content->audio = readVideoSound(input, facts, samples, error);
        if (!content->audio)
            return false;
        // Added before the VideoState is made, so the sound's entry is part of the description
        // that seeds the grain.
        d.insert("audio", QJsonObject{{"sampleRate", double(facts.sampleRate)},
                                      {"channels", double(facts.channels)},
                                      {"bitDepth", 16},
                                      {"sampleCount", double(samples)}});
    }
    // Made last, because its constructor fixes the width, height, frame count and seed from the
    // description; changes to d after this would not reach it.
    auto state = std::make_shared<VideoState>(withDefaults(d), gamma, r.noise);
    if (!state->frames.start(input, state->width, state->height, state->frameCount, error))
        return false;
    // The frame function owns the state, so the decoder and the thread recording ahead last as
    // long as the content keeps the function.
    content->frame = [state](uint64_t index) { return state->frame(index); };
    return true;
}

} // namespace

// A raw file wins over a picture when both are given. The "lavfi:" prefix is tested before
// isStill, so a filter graph's text is not tried as a still's file name.
bool prepareSourceClip(const SourceRequest& request, QJsonObject& description, ClipContent* content, QString* error)
{
    if (!request.raw.isEmpty())
        return prepareRaw(request, description, content, error);
    if (!request.picture.startsWith(QLatin1String("lavfi:")) && isStill(request.picture))
        return prepareStill(request, description, content, error);
    return prepareVideo(request, description, content, error);
}

} // namespace standin
