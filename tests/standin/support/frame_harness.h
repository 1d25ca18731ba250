// The loaded stand-in library driven through its interfaces, with a callback that runs the frame chain.
#pragma once

#include "tests/standin/support/quietcallback.h"
#include "tests/standin/support/sdkharness.h"

#include <QString>
#include <QTemporaryDir>

#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace frametest
{

using sdktest::Ref;

// Sets an environment variable for the life of the object (factories read it when they are made).
class ScopedEnv
{
public:
    ScopedEnv(const char* name, const QByteArray& value);
    ~ScopedEnv();

private:
    const char* name;
};

HRESULT variantInit(Variant* v);
HRESULT variantClear(Variant* v);

// What the chain saw, in the order it happened.
struct ChainRecord {
    std::vector<std::string> events; // "ReadComplete", "DecodeComplete", "ProcessComplete", and failed steps
    std::vector<HRESULT> results;    // the result of each event
    std::vector<std::thread::id> threads;
    uint64_t frameIndex = ~0ull;
    uint32_t width = 0, height = 0, sizeBytes = 0;
    BlackmagicRawResourceType resourceType = 0;
    bool deviceContext = false;
    HRESULT copyResult = S_OK;
    std::vector<uint16_t> pixels; // width x height x 4, from host memory or copied off the device
};

// The chain a program runs: on ReadComplete clone the frame's attributes, adjust them, set '16al' and the
// scale, create the decode job from clipAttributes and submit it; on ProcessComplete copy the pixels out.
class ChainCallback : public QuietCallback
{
public:
    BlackmagicRawResolutionScale scale = blackmagicRawResolutionScaleFull;
    IBlackmagicRawClipProcessingAttributes* clipAttributes = nullptr;
    IBlackmagicRawResourceManager* resourceManager = nullptr;
    std::function<void(IBlackmagicRawFrameProcessingAttributes*)> adjust;
    bool keepFrame = false, keepImage = false;
    Ref<IBlackmagicRawFrame> keptFrame;
    Ref<IBlackmagicRawProcessedImage> keptImage;
    ChainRecord record;

    HRESULT QueryInterface(REFIID, LPVOID* ppv) override
    {
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    ULONG AddRef() override { return 2; }
    ULONG Release() override { return 1; }
    void ReadComplete(IBlackmagicRawJob* job, HRESULT result, IBlackmagicRawFrame* frame) override;
    void DecodeComplete(IBlackmagicRawJob* job, HRESULT result) override;
    void ProcessComplete(IBlackmagicRawJob* job, HRESULT result, IBlackmagicRawProcessedImage* image) override;

private:
    void note(const std::string& event, HRESULT result);
    std::mutex lock;
};

// A stand-in clip of the test chart in a temporary directory, opened through a fresh factory and codec.
class OpenedClip
{
public:
    OpenedClip(uint32_t width, uint32_t height, uint32_t frames, uint32_t threads = 4, bool cuda = false);
    // A clip that is already written, such as one brawclip made.
    explicit OpenedClip(const QString& existing);
    bool ok() const { return clip.get() != nullptr; }

    // Runs the chain for one frame and waits for it.
    void read(uint64_t index, ChainCallback& callback);

    QString path;
    Ref<IBlackmagicRawFactory> factory;
    Ref<IBlackmagicRaw> codec;
    Ref<IBlackmagicRawConfiguration> configuration;
    Ref<IBlackmagicRawConfigurationEx> configurationEx;
    Ref<IBlackmagicRawResourceManager> resourceManager;
    Ref<IBlackmagicRawClip> clip;
    Ref<IBlackmagicRawClipProcessingAttributes> clipAttributes;

private:
    void open(uint32_t threads, bool cuda);
    QTemporaryDir dir;
};

} // namespace frametest
