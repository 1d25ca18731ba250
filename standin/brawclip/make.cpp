// brawclip make: records the synthetic chart, with optional sound and motion data, into a new clip.
#include "brawclip/commands.h"
#include "brawclip/makeoptions.h"

#include "clip/clipfacts.h"
#include "clip/clipformat.h"
#include "clip/descriptioncheck.h"
#include "clip/recordedvalues.h"
#include "clip/scene.h"
#include "clip/synthetic.h"
#include "platform/signalremoval.h"
#include "source/progress.h"

#include <QCoreApplication>

#include <malloc.h>

#include <cmath>
#include <cstdio>
#include <memory>

namespace brawclip
{

namespace
{

// Motion data above this many floats (1 GiB) is refused rather than generated in memory.
constexpr uint64_t kMaxMotionFloats = uint64_t(1) << 28;

// The sound format from the description's "audio" (48 kHz stereo 16-bit by default) and, unless it gives
// one, a sample count that covers the clip's length.
void describeAudio(QJsonObject& d)
{
    QJsonObject audio = d.value("audio").toObject();
    const QJsonObject defaults{{"sampleRate", 48000}, {"channels", 2}, {"bitDepth", 16}};
    for (auto it = defaults.begin(); it != defaults.end(); ++it) {
        if (!audio.contains(it.key()))
            audio.insert(it.key(), it.value());
    }
    if (!audio.contains("sampleCount")) {
        const double seconds =
            d.value("frameCount").toDouble() / d.value("frameRate").toDouble(standin::kRecordedFrameRate);
        audio.insert("sampleCount", std::round(seconds * audio.value("sampleRate").toDouble()));
    }
    d.insert("audio", audio);
}

} // namespace

int runMake(const QStringList& args)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Writes a clip of the synthetic test chart, or of a still, a video "
                       "or a camera raw file, with sound and motion data when asked for."));
    declareMakeOptions(parser);
    if (const auto status = parseCommand(parser, QStringLiteral("make"), QStringLiteral("[options] OUT.braw"), args))
        return *status;
    MakeOptions request;
    QString error;
    if (!readMakeOptions(parser, &request, &error))
        return fail(error);
    QJsonObject& d = request.description;
    standin::ClipContent content;
    const bool fromSource = !request.source.picture.isEmpty() || !request.source.raw.isEmpty();
    if (fromSource) {
        // Frames of several megabytes come and go once per frame: kept by glibc instead of being returned to the
        // kernel and faulted in again each time, which cost more than recording them. The process's one arena
        // (brawclip's start) lets the frames recorded on short-lived threads reuse the same memory, so that the
        // peak stays flat in the length.
        mallopt(M_MMAP_THRESHOLD, 512 << 20);
        mallopt(M_TRIM_THRESHOLD, 1024 << 20);
        request.source.ffmpeg = QCoreApplication::applicationDirPath() + QStringLiteral("/ffmpeg");
        if (!standin::prepareSourceClip(request.source, d, &content, &error))
            return fail(error);
    }
    if (request.audio && !content.audio)
        describeAudio(d);
    // A clip the stand-in would refuse or report otherwise is refused first, with the field it concerns.
    if (!standin::checkReadsAsDescribed(d, &error))
        return refuse(QStringLiteral("%1 not written: %2").arg(request.output, error));
    standin::ClipFacts facts;
    if (!standin::readClipFacts(d, &facts, &error))
        return fail(error);
    if (facts.gyroCount * facts.gyroSize > kMaxMotionFloats)
        return fail(
            QStringLiteral("motion data of %1 x %2 values is too large").arg(facts.gyroCount).arg(facts.gyroSize));

    if (!fromSource) {
        auto progress = std::make_shared<standin::Progress>(facts.frameCount);
        content.frame = [&d, progress](uint64_t index) {
            standin::Mosaic frame = standin::renderScene(d, index);
            progress->frameDone();
            return frame;
        };
    }

    // Stored as the frames will report it, so that what info shows and what the SDK gives agree.
    if (d.value("frameMetadata").isObject())
        d.insert("frameMetadata", standin::frameMetadataFor(d, 0));
    content.description = d;
    if (facts.hasAudio && !content.audio)
        content.audio = standin::syntheticTone(facts.sampleRate, facts.channels, facts.bitDepth, facts.sampleCount);
    if (facts.hasGyro)
        content.gyroSamples = standin::syntheticMotion(d.value("gyro").toObject().value("rate").toDouble(),
                                                       facts.gyroCount, facts.gyroSize);
    removeTemporaryFilesOnSignal();
    if (!standin::writeClip(request.output, content, &error))
        return fail(error);
    std::printf("%s: %llu frames of %ux%u at %g fps%s%s\n", request.output.toLocal8Bit().constData(),
                static_cast<unsigned long long>(facts.frameCount), facts.width, facts.height, double(facts.frameRate),
                facts.hasAudio ? ", sound" : "", facts.hasGyro ? ", motion data" : "");
    return 0;
}

} // namespace brawclip
