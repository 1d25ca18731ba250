// The frame object of the read job: metadata, processing attributes and the decode job it makes.
#include "sdk/frame.h"

#include "clip/clipformat.h"
#include "sdk/cfstrings.h"
#include "sdk/clipattributes.h"
#include "sdk/decodejob.h"
#include "sdk/developlook.h"
#include "sdk/metadataiterator.h"

namespace standin
{

namespace
{

// Serves one frame of a clip: index, timecode and metadata come from the frame number and the
// clip's description, while scale and format are settings kept on the frame. Each interface method
// opens a trace record, ends early if that record yields a fault code, and checks its arguments
// before it writes a result. The frame's own attribute set is built once, in the constructor, from
// the recorded values. CreateJobDecodeAndProcessFrame brings these together: it picks the
// attribute sets, turns them and the description into a decode request, and passes that to
// createDecodeJob().
bool decodeScale(BlackmagicRawResolutionScale scale, DecodeScale* out)
{
    switch (scale) {
    case blackmagicRawResolutionScaleFull:
        *out = DecodeScale::Full;
        return true;
    case blackmagicRawResolutionScaleHalf:
        *out = DecodeScale::Half;
        return true;
    case blackmagicRawResolutionScaleQuarter:
        *out = DecodeScale::Quarter;
        return true;
    case blackmagicRawResolutionScaleEighth:
        *out = DecodeScale::Eighth;
        return true;
    default:
        return false;
    }
}

} // namespace

// In the initialisers the bare name clip means the parameter, which has already been moved from,
// so the description is reached through this->clip. This depends on clip being declared before
// attributes in the class, since members are initialised in declaration order.
Frame::Frame(std::shared_ptr<ClipContext> clip, uint64_t frameIndex)
    : ComObject("Frame"), clip(std::move(clip)), index(frameIndex),
      attributes(
          ComPtr<FrameAttributes>::adopt(new FrameAttributes(recordedFrameAttributes(this->clip->file->description()))))
{
}

HRESULT Frame::GetFrameIndex(uint64_t* frameIndex)
{
    CallTrace call(name(), id(), "GetFrameIndex");
    // The fault is asked for before the pointer is checked, so a call that is made to fail returns
    // the fault's code even when its pointer is null.
    if (auto code = call.fault())
        return call.done(*code);
    if (!frameIndex)
        return call.done(E_POINTER);
    *frameIndex = index;
    call.arg("frameIndex", double(index));
    return call.done(S_OK);
}

HRESULT Frame::GetTimecode(CFStringRef* timecode)
{
    CallTrace call(name(), id(), "GetTimecode");
    if (auto code = call.fault())
        return call.done(*code);
    if (!timecode)
        return call.done(E_POINTER);
    // The text comes from the same frameMetadataFor() result that GetMetadataIterator() walks, so
    // both report the same timecode.
    const QString text = frameMetadataFor(clip->file->description(), index).value("timecode").toString();
    // A missing timecode, or one that is not text, also arrives here as empty; the caller's
    // pointer is then left unwritten.
    if (text.isEmpty())
        return call.done(E_FAIL);
    *timecode = makeCFString(text);
    call.arg("timecode", text);
    return call.done(S_OK);
}

HRESULT Frame::GetMetadataIterator(IBlackmagicRawMetadataIterator** iterator)
{
    CallTrace call(name(), id(), "GetMetadataIterator");
    if (auto code = call.fault())
        return call.done(*code);
    if (!iterator)
        return call.done(E_POINTER);
    *iterator = new MetadataIterator(frameMetadataFor(clip->file->description(), index));
    return call.done(S_OK);
}

HRESULT Frame::CloneFrameProcessingAttributes(IBlackmagicRawFrameProcessingAttributes** out)
{
    CallTrace call(name(), id(), "CloneFrameProcessingAttributes");
    if (auto code = call.fault())
        return call.done(*code);
    // release() passes the copy's one reference to the caller, who has to release it. The copy is
    // a separate object, so it affects a decode when it is given to
    // CreateJobDecodeAndProcessFrame().
    if (!out)
        return call.done(E_POINTER);
    *out = attributes->copy().release();
    return call.done(S_OK);
}

HRESULT Frame::SetResolutionScale(BlackmagicRawResolutionScale resolutionScale)
{
    CallTrace call(name(), id(), "SetResolutionScale");
    // Traced before the fault check, so the record of a failing call still shows which scale was
    // asked for.
    call.fourCC("scale", resolutionScale);
    if (auto code = call.fault())
        return call.done(*code);
    // The converted value is dropped; the conversion serves here as the test for a known scale. A
    // refused scale leaves the previous one in force.
    DecodeScale known;
    if (!decodeScale(resolutionScale, &known))
        return call.done(E_INVALIDARG);
    scale = resolutionScale;
    return call.done(S_OK);
}

HRESULT Frame::GetResolutionScale(BlackmagicRawResolutionScale* resolutionScale)
{
    CallTrace call(name(), id(), "GetResolutionScale");
    if (auto code = call.fault())
        return call.done(*code);
    if (!resolutionScale)
        return call.done(E_POINTER);
    *resolutionScale = scale;
    // Traces the value just handed out instead of reading the atomic again, which another thread
    // may have changed in between.
    call.fourCC("scale", *resolutionScale);
    return call.done(S_OK);
}

HRESULT Frame::SetResourceFormat(BlackmagicRawResourceFormat resourceFormat)
{
    CallTrace call(name(), id(), "SetResourceFormat");
    call.fourCC("format", resourceFormat);
    if (auto code = call.fault())
        return call.done(*code);
    if (resourceFormat != blackmagicRawResourceFormatRGBAU16)
        return call.done(E_INVALIDARG);
    format = resourceFormat;
    return call.done(S_OK);
}

HRESULT Frame::GetResourceFormat(BlackmagicRawResourceFormat* resourceFormat)
{
    CallTrace call(name(), id(), "GetResourceFormat");
    if (auto code = call.fault())
        return call.done(*code);
    if (!resourceFormat)
        return call.done(E_POINTER);
    *resourceFormat = format;
    call.fourCC("format", *resourceFormat);
    return call.done(S_OK);
}

HRESULT Frame::CreateJobDecodeAndProcessFrame(IBlackmagicRawClipProcessingAttributes* clipProcessingAttributes,
                                              IBlackmagicRawFrameProcessingAttributes* frameProcessingAttributes,
                                              IBlackmagicRawJob** job)
{
    CallTrace call(name(), id(), "CreateJobDecodeAndProcessFrame");
    call.arg("clipAttributes", clipProcessingAttributes != nullptr)
        .arg("frameAttributes", frameProcessingAttributes != nullptr);
    if (auto code = call.fault())
        return call.done(*code);
    if (!job)
        return call.done(E_POINTER);
    const QJsonObject& description = clip->file->description();
    // Declared outside the if block so that the temporary set lives until the look has been
    // computed; clipSet is just a plain pointer to it.
    ComPtr<ClipAttributes> recorded;
    const ClipAttributes* clipSet = ClipAttributes::from(clipProcessingAttributes);
    // Tests the interface pointer and not clipSet: a set of a foreign type must reach the
    // E_INVALIDARG below and not be silently replaced by the recorded values.
    if (!clipProcessingAttributes) {
        recorded = ComPtr<ClipAttributes>::adopt(new ClipAttributes(recordedClipAttributes(description)));
        clipSet = recorded.get();
    }
    const FrameAttributes* frameSet =
        frameProcessingAttributes ? FrameAttributes::from(frameProcessingAttributes) : attributes.get();
    if (!clipSet || !frameSet)
        return call.done(E_INVALIDARG);
    DecodeRequest request;
    request.frameIndex = index;
    // The result can be ignored because scale starts as full and SetResolutionScale() stores
    // nothing that this conversion refuses. The scale is read at this point, so a later change
    // applies to later jobs.
    decodeScale(scale, &request.scale);
    request.look = developLook(description, *clipSet, *frameSet);
    request.levels = sensorLevels(description);
    return call.done(createDecodeJob(clip, std::move(request), job));
}

} // namespace standin
