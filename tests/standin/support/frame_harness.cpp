// Loading the stand-in library, making and opening clips, and the recording chain callback.
#include "tests/standin/support/frame_harness.h"

#include "clip/clipformat.h"
#include "clip/scene.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdlib>

namespace frametest
{

namespace
{

// Writes a small clip, opens it through the dynamically loaded library and drives single frames
// through read, decode and process, collecting what happened in a ChainRecord. OpenedClip goes
// from factory to codec to clip, and read() then lends the codec a ChainCallback until the jobs
// are flushed. Within the callback each stage leads to the next: ReadComplete submits the decode
// job, and ProcessComplete copies the pixels out. read() fills in only the callback's
// resourceManager, so clipAttributes stays as the caller set it. Set-up failures are reported
// through gtest without throwing, so ok() has to hold before read() uses clip.
struct Library {
    void* handle = nullptr;
    CreateBlackmagicRawFactoryInstanceFunc create = nullptr;
    VariantInitFunc init = nullptr;
    VariantClearFunc clear = nullptr;

    Library()
    {
        // RTLD_NOW binds the symbols during loading, so an unresolved one gives a null handle here
        // instead of a failure at some later call.
        handle =
            dlopen(BRAW_BUILD_DIR "/runtime/mac-braw-sdk/Mac/Libraries/BlackmagicRawAPI.framework/BlackmagicRawAPI",
                   RTLD_NOW | RTLD_LOCAL);
        if (!handle)
            return;
        create = reinterpret_cast<CreateBlackmagicRawFactoryInstanceFunc>(
            dlsym(handle, "CreateBlackmagicRawFactoryInstance"));
        init = reinterpret_cast<VariantInitFunc>(dlsym(handle, "VariantInit"));
        clear = reinterpret_cast<VariantClearFunc>(dlsym(handle, "VariantClear"));
    }
};

Library& library()
{
    static Library instance; // stays loaded for the process, as the program keeps it
    return instance;
}

CFStringRef cfString(const QString& text)
{
    // QString and UniChar both hold UTF-16, so no conversion is needed and size() counts code
    // units. The caller owns the returned string and must release it.
    return CFStringCreateWithCharacters(nullptr, reinterpret_cast<const UniChar*>(text.utf16()), text.size());
}

} // namespace

// Only the pointer is kept, so name has to outlive the object, as a string literal does.
ScopedEnv::ScopedEnv(const char* name, const QByteArray& value) : name(name)
{
    setenv(name, value.constData(), 1);
}
ScopedEnv::~ScopedEnv()
{
    unsetenv(name);
}

HRESULT variantInit(Variant* v)
{
    return library().init(v);
}
HRESULT variantClear(Variant* v)
{
    return library().clear(v);
}

void ChainCallback::note(const std::string& event, HRESULT result)
{
    // One lock spans all three pushes, so entry i of events, results and threads describes the
    // same event even when callbacks arrive on different threads.
    std::lock_guard<std::mutex> guard(lock);
    record.events.push_back(event);
    record.results.push_back(result);
    record.threads.push_back(std::this_thread::get_id());
}

void ChainCallback::ReadComplete(IBlackmagicRawJob*, HRESULT result, IBlackmagicRawFrame* frame)
{
    note("ReadComplete", result);
    if (result < 0 || !frame)
        return;
    frame->GetFrameIndex(&record.frameIndex);
    if (keepFrame) {
        // keptFrame releases what it holds, so it needs a reference of its own beyond the one the
        // library holds during the callback.
        frame->AddRef();
        *keptFrame.out() = frame;
    }
    Ref<IBlackmagicRawFrameProcessingAttributes> attributes;
    Ref<IBlackmagicRawJob> decode;
    // Only failures are noted here. If SetResolutionScale fails, its name follows "ReadComplete"
    // in the events and no decode job is made.
    auto step = [&](const char* name, HRESULT code) {
        if (code < 0)
            note(name, code);
        return code >= 0;
    };
    if (!step("CloneFrameProcessingAttributes", frame->CloneFrameProcessingAttributes(attributes.out())))
        return;
    // Runs before the decode job is created, so the job is given attributes that already carry the
    // changes.
    if (adjust)
        adjust(attributes.get());
    if (step("SetResourceFormat", frame->SetResourceFormat(blackmagicRawResourceFormatRGBAU16)) &&
        step("SetResolutionScale", frame->SetResolutionScale(scale)) &&
        step("CreateJobDecodeAndProcessFrame",
             frame->CreateJobDecodeAndProcessFrame(clipAttributes, attributes.get(), decode.out())))
        step("Submit", decode->Submit());
}

void ChainCallback::DecodeComplete(IBlackmagicRawJob*, HRESULT result)
{
    note("DecodeComplete", result);
}

void ChainCallback::ProcessComplete(IBlackmagicRawJob*, HRESULT result, IBlackmagicRawProcessedImage* image)
{
    note("ProcessComplete", result);
    if (result < 0 || !image)
        return;
    void* resource = nullptr;
    image->GetWidth(&record.width);
    image->GetHeight(&record.height);
    image->GetResource(&resource);
    image->GetResourceType(&record.resourceType);
    image->GetResourceSizeBytes(&record.sizeBytes);
    // Four 16-bit values per pixel: 32 x 16 gives 2048 values, or 4096 bytes. Widening width first
    // keeps the product out of 32-bit arithmetic.
    const size_t values = size_t(record.width) * record.height * 4;
    record.pixels.assign(values, 0);
    if (record.resourceType == blackmagicRawResourceTypeBufferCPU) {
        if (resource && values)
            std::memcpy(record.pixels.data(), resource, values * 2);
    } else {
        // Any other resource type is not read through its pointer; the resource manager copies it
        // into host memory first.
        void *context = nullptr, *queue = nullptr;
        image->GetResourceContextAndCommandQueue(&context, &queue);
        record.deviceContext = context != nullptr;
        std::vector<uint8_t> host(record.sizeBytes);
        record.copyResult = resourceManager->CopyResource(context, queue, resource, record.resourceType, host.data(),
                                                          blackmagicRawResourceTypeBufferCPU, record.sizeBytes, false);
        // The smaller size bounds the copy, so a short resource leaves the remaining pixels at the
        // zeros assigned above.
        std::memcpy(record.pixels.data(), host.data(), std::min(host.size(), values * 2));
    }
    if (keepImage) {
        image->AddRef();
        *keptImage.out() = image;
    }
}

OpenedClip::OpenedClip(uint32_t width, uint32_t height, uint32_t frames, uint32_t threads, bool cuda)
{
    path = dir.filePath("frames.braw");
    QJsonObject description = standin::defaultDescription();
    description["width"] = int(width);
    description["height"] = int(height);
    description["frameCount"] = int(frames);
    standin::ClipContent content;
    // The description is copied here and again into the lambda, so the size and frame count must
    // be replaced before this point.
    content.description = description;
    content.frame = [description](uint64_t index) { return standin::renderScene(description, index); };
    QString error;
    if (!standin::writeClip(path, content, &error)) {
        ADD_FAILURE() << "no clip: " << error.toStdString();
        return;
    }
    open(threads, cuda);
}

OpenedClip::OpenedClip(const QString& existing) : path(existing)
{
    open(4, false);
}

void OpenedClip::open(uint32_t threads, bool cuda)
{
    if (!library().create) {
        ADD_FAILURE() << "no library";
        return;
    }
    *factory.out() = library().create();
    // The order matters: each call uses an object an earlier one filled in, and the first failure
    // stops the rest. Threads and pipeline are set before any clip is opened.
    if (!factory || factory->CreateCodec(codec.out()) < 0 ||
        codec->QueryInterface(IID_IBlackmagicRawConfiguration, configuration.outVoid()) < 0 ||
        codec->QueryInterface(IID_IBlackmagicRawConfigurationEx, configurationEx.outVoid()) < 0 ||
        configurationEx->GetResourceManager(resourceManager.out()) < 0 || configuration->SetCPUThreads(threads) < 0 ||
        (cuda && configuration->SetPipeline(blackmagicRawPipelineCUDA, nullptr, nullptr) < 0)) {
        ADD_FAILURE() << "codec set-up failed";
        return;
    }
    CFStringRef name = cfString(path);
    const HRESULT opened = codec->OpenClip(name, clip.out());
    CFRelease(name);
    if (opened < 0 || clip->CloneClipProcessingAttributes(clipAttributes.out()) < 0)
        ADD_FAILURE() << "clip did not open";
}

void OpenedClip::read(uint64_t index, ChainCallback& callback)
{
    callback.resourceManager = resourceManager.get();
    // The callback must be in place before the job is submitted, and stay alive until the flush
    // below has returned and it is detached.
    codec->SetCallback(&callback);
    Ref<IBlackmagicRawJob> job;
    HRESULT result = clip->CreateJobReadFrame(index, job.out());
    if (result >= 0)
        result = job->Submit();
    job.reset();
    EXPECT_GE(result, 0) << "read job";
    EXPECT_GE(codec->FlushJobs(), 0);
    codec->SetCallback(nullptr);
}

} // namespace frametest
