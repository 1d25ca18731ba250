// The clip: its facts, metadata, attributes, jobs, sound track and gyroscope stream.
#include "sdk/clip.h"

#include "clip/clipformat.h"
#include "sdk/cfstrings.h"
#include "sdk/clipattributes.h"
#include "sdk/faults.h"
#include "sdk/gyrosamples.h"
#include "sdk/metadataiterator.h"
#include "sdk/readjob.h"
#include "sdk/trimjob.h"

#include <QFileInfo>
#include <QJsonArray>

#include <algorithm>

namespace standin
{

// Opens a clip file and answers the SDK's calls about it. openClip checks the path, opens the file
// and puts it, with the codec's state, in a shared ClipContext, which the Clip keeps and hands to
// the jobs it creates. Most answers are read from the file's JSON description at the time of the
// call; the Clip holds no changeable state of its own. The interface calls share one order: a
// CallTrace starts, a configured fault returns before any argument is checked, then pointers and
// ranges are tested. When one of those checks fails, the outputs stay unwritten.
HRESULT openClip(std::shared_ptr<CodecState> codec, const QString& path, IBlackmagicRawClip** clip, QString* error)
{
    // Only a regular file can be a clip; opening a pipe or a device could block or never end.
    if (!QFileInfo(path).isFile()) {
        *error = QStringLiteral("not a regular file");
        return E_FAIL;
    }
    std::unique_ptr<ClipFile> file = ClipFile::open(path, error);
    if (!file)
        return E_FAIL;
    auto context = std::make_shared<ClipContext>();
    // The parameter is moved from here, so the lines below have to reach the codec through the
    // context.
    context->codec = std::move(codec);
    context->file = std::move(file);
    context->path = path;
    const QJsonObject& description = context->file->description();
    // Stored by camera type in the codec, not in the clip: a later clip of the same camera
    // replaces the entry, and a clip without defaults stores an empty object.
    context->codec->rememberToneCurveDefaults(description.value("camera").toString(),
                                              description.value("toneCurveDefaults").toObject());
    *clip = new Clip(std::move(context));
    return S_OK;
}

Clip::Clip(std::shared_ptr<ClipContext> context) : ComObject("Clip"), context(std::move(context)) {}

// The class derives from all three interfaces, so the base lookup alone would offer sound and
// motion on every clip. Those two ids are filtered first, and a caller that gets null knows the
// clip has no such stream.
void* Clip::findInterface(REFIID iid)
{
    if (sameUuid(iid, IID_IBlackmagicRawClipAudio) && !hasAudio())
        return nullptr;
    if (sameUuid(iid, IID_IBlackmagicRawClipGyroscopeMotion) && !hasMotion())
        return nullptr;
    return ComObject::findInterface(iid);
}

// Only the presence of an "audio" object counts: an empty one still makes the interface available,
// and its getters then answer 0.
bool Clip::hasAudio() const
{
    return context->file->description().value("audio").isObject();
}
bool Clip::hasMotion() const
{
    return context->file->description().value("gyro").isObject();
}

HRESULT Clip::GetWidth(uint32_t* width)
{
    CallTrace call("Clip", id(), "GetWidth");
    if (auto code = call.fault())
        return call.done(*code);
    if (!width)
        return call.done(E_POINTER);
    *width = context->file->width();
    return call.done(S_OK);
}

HRESULT Clip::GetHeight(uint32_t* height)
{
    CallTrace call("Clip", id(), "GetHeight");
    if (auto code = call.fault())
        return call.done(*code);
    if (!height)
        return call.done(E_POINTER);
    *height = context->file->height();
    return call.done(S_OK);
}

HRESULT Clip::GetFrameRate(float* frameRate)
{
    CallTrace call("Clip", id(), "GetFrameRate");
    if (auto code = call.fault())
        return call.done(*code);
    if (!frameRate)
        return call.done(E_POINTER);
    *frameRate = context->file->frameRate();
    return call.done(S_OK);
}

HRESULT Clip::GetFrameCount(uint64_t* frameCount)
{
    CallTrace call("Clip", id(), "GetFrameCount");
    if (auto code = call.fault())
        return call.done(*code);
    if (!frameCount)
        return call.done(E_POINTER);
    *frameCount = context->file->frameCount();
    return call.done(S_OK);
}

// The timecode comes from the metadata of that one frame. A frame without one gives E_FAIL, not an
// empty string, and on success the caller owns the new string and has to release it.
HRESULT Clip::GetTimecodeForFrame(uint64_t frameIndex, CFStringRef* timecode)
{
    CallTrace call("Clip", id(), "GetTimecodeForFrame");
    // Trace arguments are doubles, so an index is recorded exactly up to 2^53.
    call.arg("frameIndex", double(frameIndex));
    if (auto code = call.fault())
        return call.done(*code);
    if (!timecode)
        return call.done(E_POINTER);
    if (frameIndex >= context->file->frameCount())
        return call.done(E_INVALIDARG);
    const QString text = frameMetadataFor(context->file->description(), frameIndex).value("timecode").toString();
    if (text.isEmpty())
        return call.done(E_FAIL);
    *timecode = makeCFString(text);
    return call.done(S_OK);
}

// The iterator gets the clip's "metadata" object; a clip without one gives an iterator over an
// empty object, not an error.
HRESULT Clip::GetMetadataIterator(IBlackmagicRawMetadataIterator** iterator)
{
    CallTrace call("Clip", id(), "GetMetadataIterator");
    if (auto code = call.fault())
        return call.done(*code);
    if (!iterator)
        return call.done(E_POINTER);
    *iterator = new MetadataIterator(context->file->description().value("metadata").toObject());
    return call.done(S_OK);
}

// Unlike a missing timecode, a missing camera is no error: the caller gets an empty string, which
// still has to be released.
HRESULT Clip::GetCameraType(CFStringRef* cameraType)
{
    CallTrace call("Clip", id(), "GetCameraType");
    if (auto code = call.fault())
        return call.done(*code);
    if (!cameraType)
        return call.done(E_POINTER);
    *cameraType = makeCFString(context->file->description().value("camera").toString());
    return call.done(S_OK);
}

// The table is built anew from the description on each call, so what a program sets on one clone
// reaches neither the clip nor another clone.
HRESULT Clip::CloneClipProcessingAttributes(IBlackmagicRawClipProcessingAttributes** clipProcessingAttributes)
{
    CallTrace call("Clip", id(), "CloneClipProcessingAttributes");
    if (auto code = call.fault())
        return call.done(*code);
    if (!clipProcessingAttributes)
        return call.done(E_POINTER);
    *clipProcessingAttributes = new ClipAttributes(recordedClipAttributes(context->file->description()));
    return call.done(S_OK);
}

// The index is checked here, before a job exists, so a bad one fails at creation and not later in
// a callback.
HRESULT Clip::CreateJobReadFrame(uint64_t frameIndex, IBlackmagicRawJob** job)
{
    CallTrace call("Clip", id(), "CreateJobReadFrame");
    call.arg("frameIndex", double(frameIndex));
    if (auto code = call.fault())
        return call.done(*code);
    if (!job)
        return call.done(E_POINTER);
    if (frameIndex >= context->file->frameCount())
        return call.done(E_INVALIDARG);
    return call.done(createReadFrameJob(context, frameIndex, job));
}

// Only the file name, the job pointer and the frame range are checked here. The two attribute
// pointers go on to createTrimJob as they are, null included.
HRESULT Clip::CreateJobTrim(CFStringRef fileName, uint64_t frameIndex, uint64_t frameCount,
                            IBlackmagicRawClipProcessingAttributes* clipProcessingAttributes,
                            IBlackmagicRawFrameProcessingAttributes* frameProcessingAttributes, IBlackmagicRawJob** job)
{
    CallTrace call("Clip", id(), "CreateJobTrim");
    // Converted before the null check so that the trace has the destination even when a fault ends
    // the call; a null name simply becomes a null QString.
    const QString destination = fromCFString(fileName);
    call.arg("path", destination).arg("frameIndex", double(frameIndex)).arg("frameCount", double(frameCount));
    if (auto code = call.fault())
        return call.done(*code);
    if (!fileName || !job)
        return call.done(E_POINTER);
    const uint64_t frames = context->file->frameCount();
    // The order matters: once frameIndex is known to be below frames, the subtraction cannot wrap,
    // whereas frameIndex + frameCount could overflow. With 100 frames and frameIndex 90, a
    // frameCount of 10 passes and 11 is refused.
    if (frameCount == 0 || frameIndex >= frames || frameCount > frames - frameIndex)
        return call.done(E_INVALIDARG);
    return call.done(createTrimJob(context, destination, frameIndex, frameCount, clipProcessingAttributes,
                                   frameProcessingAttributes, job));
}

// The sound getters trace as "ClipAudio" but with this clip's id, since one object implements both
// interfaces. A missing or non-integer field reads as 0.
HRESULT Clip::GetAudioBitDepth(uint32_t* bitDepth)
{
    CallTrace call("ClipAudio", id(), "GetAudioBitDepth");
    if (auto code = call.fault())
        return call.done(*code);
    if (!bitDepth)
        return call.done(E_POINTER);
    *bitDepth = uint32_t(context->file->description().value("audio").toObject().value("bitDepth").toInt());
    return call.done(S_OK);
}

HRESULT Clip::GetAudioChannelCount(uint32_t* channelCount)
{
    CallTrace call("ClipAudio", id(), "GetAudioChannelCount");
    if (auto code = call.fault())
        return call.done(*code);
    if (!channelCount)
        return call.done(E_POINTER);
    *channelCount = uint32_t(context->file->description().value("audio").toObject().value("channels").toInt());
    return call.done(S_OK);
}

HRESULT Clip::GetAudioSampleRate(uint32_t* sampleRate)
{
    CallTrace call("ClipAudio", id(), "GetAudioSampleRate");
    if (auto code = call.fault())
        return call.done(*code);
    if (!sampleRate)
        return call.done(E_POINTER);
    *sampleRate = uint32_t(context->file->description().value("audio").toObject().value("sampleRate").toInt());
    return call.done(S_OK);
}

// Read as a 64-bit integer because toInt gives 0 for anything above 2147483647, which a track at
// 48000 samples per second passes after about 12.4 hours.
HRESULT Clip::GetAudioSampleCount(uint64_t* sampleCount)
{
    CallTrace call("ClipAudio", id(), "GetAudioSampleCount");
    if (auto code = call.fault())
        return call.done(*code);
    if (!sampleCount)
        return call.done(E_POINTER);
    *sampleCount = uint64_t(context->file->description().value("audio").toObject().value("sampleCount").toInteger());
    return call.done(S_OK);
}

// GetSampleCount and GetSampleRange both take the count from here, so a "gyroCount" shape moves
// the reported total and the bounds of a read together.
uint32_t Clip::reportedSampleCount() const
{
    // A shape replaces the recorded number only when it is a JSON number; anything else, undefined
    // included, falls through to the description.
    const QJsonValue shaped = faults().shape("gyroCount");
    if (shaped.isDouble())
        return uint32_t(shaped.toInteger());
    return uint32_t(context->file->description().value("gyro").toObject().value("count").toInteger());
}

// The same number is reported by GetSampleSize and passed to readGyroSamples, so a caller that
// sizes its buffer from the report and the code that fills it start from one value.
uint32_t Clip::reportedSampleSize() const
{
    const QJsonValue shaped = faults().shape("gyroSize");
    if (shaped.isDouble())
        return uint32_t(shaped.toInteger());
    return uint32_t(context->file->description().value("gyro").toObject().value("size").toInteger());
}

HRESULT Clip::GetSampleRate(float* sampleRate)
{
    CallTrace call("ClipGyroscopeMotion", id(), "GetSampleRate");
    if (auto code = call.fault())
        return call.done(*code);
    if (!sampleRate)
        return call.done(E_POINTER);
    *sampleRate = float(context->file->description().value("gyro").toObject().value("rate").toDouble());
    return call.done(S_OK);
}

HRESULT Clip::GetSampleCount(uint32_t* sampleCount)
{
    CallTrace call("ClipGyroscopeMotion", id(), "GetSampleCount");
    if (auto code = call.fault())
        return call.done(*code);
    if (!sampleCount)
        return call.done(E_POINTER);
    *sampleCount = reportedSampleCount();
    return call.done(S_OK);
}

HRESULT Clip::GetSampleSize(uint32_t* sampleSize)
{
    CallTrace call("ClipGyroscopeMotion", id(), "GetSampleSize");
    if (auto code = call.fault())
        return call.done(*code);
    if (!sampleSize)
        return call.done(E_POINTER);
    *sampleSize = reportedSampleSize();
    return call.done(S_OK);
}

// Reads up to sampleCount samples from sampleIndex on and clips the request at the end of the
// stream, so a caller can loop with a fixed block size and look at samplesRead.
HRESULT Clip::GetSampleRange(uint32_t sampleIndex, uint32_t sampleCount, float* buffer, uint32_t* samplesRead)
{
    CallTrace call("ClipGyroscopeMotion", id(), "GetSampleRange");
    call.arg("sampleIndex", double(sampleIndex)).arg("sampleCount", double(sampleCount));
    if (auto code = call.fault())
        return call.done(*code);
    // A null buffer is accepted for a request of zero samples, as there is nothing to write.
    if (!samplesRead || (sampleCount > 0 && !buffer))
        return call.done(E_POINTER);
    const uint32_t total = reportedSampleCount();
    // An index equal to the total is allowed and reads zero samples with S_OK; only an index
    // beyond it is an error. The test also keeps the subtraction below from wrapping.
    if (sampleIndex > total)
        return call.done(E_INVALIDARG);
    // With 1000 samples, index 990 and a request for 20, this gives 10.
    const uint32_t count = std::min(sampleCount, total - sampleIndex);
    if (!readGyroSamples(*context->file, sampleIndex, count, reportedSampleSize(), buffer))
        return call.done(E_FAIL);
    // This shape changes only the number told to the caller; the buffer has already been filled
    // according to count.
    const QJsonValue shaped = faults().shape("gyroSamplesRead");
    *samplesRead = shaped.isDouble() ? uint32_t(shaped.toInteger()) : count;
    call.arg("samplesRead", double(*samplesRead));
    return call.done(S_OK);
}

} // namespace standin
