// The calls BRAW_STANDIN_FAULTS can make fail: every CallTrace of the library and the jobs' own results.
#include "sdk/faultablecalls.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace standin
{

namespace
{

struct FaultableCall {
    const char* call; // "Short.Method", the fault's member name and the trace's "call"
    // The call hands out an object (an interface) when it succeeds: a fault answering success then leaves the
    // caller with a success and no object.
    bool handsOutObject;
    // For a job's result, which has no trace line of its own: the traced call that makes the job. Null for a
    // traced call.
    const char* reportedBy;
};

constexpr bool kObject = true, kValue = false;

// Every entry; a call added to the library belongs here too (the fault sweep test checks that each call it
// sees in a trace is listed). Grouped by object; QueryInterface is listed for every object, since each answers it.
constexpr FaultableCall kCalls[] = {
    {"Factory.QueryInterface", kObject, nullptr},
    {"Factory.CreateCodec", kObject, nullptr},
    {"Factory.CreatePipelineDeviceIterator", kObject, nullptr},
    {"Codec.QueryInterface", kObject, nullptr},
    {"Codec.OpenClip", kObject, nullptr},
    {"Codec.SetCallback", kValue, nullptr},
    {"Codec.FlushJobs", kValue, nullptr},
    {"Configuration.SetPipeline", kValue, nullptr},
    {"Configuration.GetPipeline", kValue, nullptr},
    {"Configuration.IsPipelineSupported", kValue, nullptr},
    {"Configuration.SetCPUThreads", kValue, nullptr},
    {"Configuration.GetCPUThreads", kValue, nullptr},
    {"Configuration.SetFromDevice", kValue, nullptr},
    {"ConfigurationEx.GetResourceManager", kObject, nullptr},
    {"ToneCurve.GetToneCurve", kValue, nullptr},
    {"PipelineDeviceIterator.QueryInterface", kObject, nullptr},
    {"PipelineDeviceIterator.Next", kValue, nullptr},
    {"PipelineDeviceIterator.GetPipeline", kValue, nullptr},
    {"PipelineDeviceIterator.CreateDevice", kObject, nullptr},
    {"PipelineDevice.QueryInterface", kObject, nullptr},
    {"PipelineDevice.GetName", kValue, nullptr},
    {"PipelineDevice.GetPipeline", kValue, nullptr},
    {"ResourceManager.QueryInterface", kObject, nullptr},
    {"ResourceManager.CopyResource", kValue, nullptr},
    {"Clip.QueryInterface", kObject, nullptr},
    {"Clip.GetWidth", kValue, nullptr},
    {"Clip.GetHeight", kValue, nullptr},
    {"Clip.GetFrameRate", kValue, nullptr},
    {"Clip.GetFrameCount", kValue, nullptr},
    {"Clip.GetTimecodeForFrame", kValue, nullptr},
    {"Clip.GetMetadataIterator", kObject, nullptr},
    {"Clip.GetCameraType", kValue, nullptr},
    {"Clip.CloneClipProcessingAttributes", kObject, nullptr},
    {"Clip.CreateJobReadFrame", kObject, nullptr},
    {"Clip.CreateJobTrim", kObject, nullptr},
    {"ClipAudio.GetAudioBitDepth", kValue, nullptr},
    {"ClipAudio.GetAudioChannelCount", kValue, nullptr},
    {"ClipAudio.GetAudioSampleRate", kValue, nullptr},
    {"ClipAudio.GetAudioSampleCount", kValue, nullptr},
    {"ClipGyroscopeMotion.GetSampleRate", kValue, nullptr},
    {"ClipGyroscopeMotion.GetSampleCount", kValue, nullptr},
    {"ClipGyroscopeMotion.GetSampleSize", kValue, nullptr},
    {"ClipGyroscopeMotion.GetSampleRange", kValue, nullptr},
    {"ClipProcessingAttributes.QueryInterface", kObject, nullptr},
    {"ClipProcessingAttributes.GetClipAttribute", kValue, nullptr},
    {"ClipProcessingAttributes.SetClipAttribute", kValue, nullptr},
    {"ClipProcessingAttributes.GetClipAttributeRange", kValue, nullptr},
    {"ClipProcessingAttributes.GetClipAttributeList", kValue, nullptr},
    {"MetadataIterator.QueryInterface", kObject, nullptr},
    {"MetadataIterator.Next", kValue, nullptr},
    {"MetadataIterator.GetKey", kValue, nullptr},
    {"MetadataIterator.GetData", kValue, nullptr},
    {"Job.QueryInterface", kObject, nullptr},
    {"Job.Submit", kValue, nullptr},
    {"Job.Abort", kValue, nullptr},
    {"Job.SetUserData", kValue, nullptr},
    {"Job.GetUserData", kValue, nullptr},
    {"Job.ReadComplete", kObject, "Clip.CreateJobReadFrame"},
    {"Job.DecodeComplete", kObject, "Frame.CreateJobDecodeAndProcessFrame"},
    {"Job.ProcessComplete", kObject, "Frame.CreateJobDecodeAndProcessFrame"},
    {"Frame.QueryInterface", kObject, nullptr},
    {"Frame.GetFrameIndex", kValue, nullptr},
    {"Frame.GetTimecode", kValue, nullptr},
    {"Frame.GetMetadataIterator", kObject, nullptr},
    {"Frame.CloneFrameProcessingAttributes", kObject, nullptr},
    {"Frame.SetResolutionScale", kValue, nullptr},
    {"Frame.GetResolutionScale", kValue, nullptr},
    {"Frame.SetResourceFormat", kValue, nullptr},
    {"Frame.GetResourceFormat", kValue, nullptr},
    {"Frame.CreateJobDecodeAndProcessFrame", kObject, nullptr},
    {"FrameProcessingAttributes.QueryInterface", kObject, nullptr},
    {"FrameProcessingAttributes.GetFrameAttribute", kValue, nullptr},
    {"FrameProcessingAttributes.SetFrameAttribute", kValue, nullptr},
    {"FrameProcessingAttributes.GetFrameAttributeRange", kValue, nullptr},
    {"FrameProcessingAttributes.GetFrameAttributeList", kValue, nullptr},
    {"ProcessedImage.QueryInterface", kObject, nullptr},
    {"ProcessedImage.GetWidth", kValue, nullptr},
    {"ProcessedImage.GetHeight", kValue, nullptr},
    {"ProcessedImage.GetResource", kValue, nullptr},
    {"ProcessedImage.GetResourceType", kValue, nullptr},
    {"ProcessedImage.GetResourceFormat", kValue, nullptr},
    {"ProcessedImage.GetResourceSizeBytes", kValue, nullptr},
    {"ProcessedImage.GetResourceContextAndCommandQueue", kValue, nullptr},
};

} // namespace

QByteArray faultableCallsJson()
{
    QJsonArray list;
    for (const FaultableCall& entry : kCalls) {
        QJsonObject item{{"call", entry.call}, {"object", entry.handsOutObject}};
        if (entry.reportedBy)
            item.insert("reportedBy", entry.reportedBy);
        list.append(item);
    }
    return QJsonDocument(list).toJson(QJsonDocument::Compact);
}

} // namespace standin
