// One opened RAW clip: its SDK objects, facts, description and last frame, and the SDK's callback object.
#pragma once

#include "BlackmagicRawAPI.h"
#include "session/sdkref.h"

#include <QImage>
#include <QJsonArray>
#include <QJsonObject>
#include <QString>

#include <atomic>
#include <cstdint>

class Session final : public IBlackmagicRawCallback
{
public:
    Session();
    ~Session() override;
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    // Opening (codec set-up, clip facts, description and clip-level look).
    void open(const QString& clipPath, QString settingsString);

    // Decodes one frame; maxSide < 1 means full size. Returns a copy the caller owns.
    QImage frame(int64_t index, int32_t maxSide);
    // The gyroscope object; with samples true it adds every motion sample.
    QJsonObject gyro(bool samples);
    // Has the SDK write the first seconds (0 < seconds <= 4) of the clip into a new clip at destination.
    void trim(const QString& destination, double seconds);

    // Clip processing attributes.
    QJsonArray choices(uint32_t id);
    void setString(uint32_t id, const QString& value);
    void clipNumber(uint32_t id, double value);

    // Frame processing attributes; run on the SDK thread that delivers ReadComplete.
    void processAttributes(IBlackmagicRawFrameProcessingAttributes* attributes);
    QJsonObject frameSpec(IBlackmagicRawFrameProcessingAttributes* attributes, uint32_t id);
    void frameNumber(IBlackmagicRawFrameProcessingAttributes* attributes, uint32_t id, double value);

    // IUnknown. Release never destroys: the front end owns the Session.
    HRESULT QueryInterface(REFIID iid, LPVOID* ppv) override;
    ULONG AddRef() override;
    ULONG Release() override;

    // IBlackmagicRawCallback, called on SDK worker threads; none of them throws.
    void ReadComplete(IBlackmagicRawJob* job, HRESULT result, IBlackmagicRawFrame* frame) override;
    void ReadAudioComplete(IBlackmagicRawJob* job, HRESULT result, IBlackmagicRawAudioBuffer* audioBuffer) override;
    void DecodeComplete(IBlackmagicRawJob* job, HRESULT result) override;
    void ProcessComplete(IBlackmagicRawJob* job, HRESULT result, IBlackmagicRawProcessedImage* processedImage) override;
    void TrimProgress(IBlackmagicRawJob* job, float progress) override;
    void TrimComplete(IBlackmagicRawJob* job, HRESULT result) override;
    void SidecarMetadataParseWarning(IBlackmagicRawClip* clip, CFStringRef fileName, uint32_t lineNumber,
                                     CFStringRef info) override;
    void SidecarMetadataParseError(IBlackmagicRawClip* clip, CFStringRef fileName, uint32_t lineNumber,
                                   CFStringRef info) override;
    void PreparePipelineComplete(void* userData, HRESULT result) override;

    // Fields, in this order. The callbacks write status, image, info and frameControlsReported while the main
    // thread waits in FlushJobs; the main thread reads them only after the flush has returned.
    std::atomic<uint32_t> refCount{1};
    SdkRef<IBlackmagicRawFactory> factory;
    SdkRef<IBlackmagicRawPipelineDevice> device;
    SdkRef<IBlackmagicRaw> codec;
    SdkRef<IBlackmagicRawResourceManager> resourceManager;
    SdkRef<IBlackmagicRawClip> clip;
    SdkRef<IBlackmagicRawClipProcessingAttributes> clipAttributes;
    QJsonObject settings;
    bool frameControlsReported = false;
    QString backend = QStringLiteral("cpu");
    QString deviceName;
    HRESULT status = 0;
    QImage image;
    uint32_t resolutionScale = blackmagicRawResolutionScaleFull;
    uint32_t width = 0;
    uint32_t height = 0;
    uint64_t frameCount = 0;
    float frameRate = 0;
    QJsonObject info;

private:
    // The buffer of an earlier decoded frame that nothing else holds any more, for ProcessComplete to copy the
    // next frame into: its pages are mapped already. Written by frame and ProcessComplete under the rule above.
    QImage spareFrame;
    // Whether every alpha of the frame ProcessComplete stored in image is 65535, found while it was copied.
    // Written and read under the same rule as image: reset by frame before the submission, written by
    // ProcessComplete, read by frame only after the flush has returned.
    bool frameOpaque = false;

    // The last step of open before the callback is set, once the clip's facts and attributes are read: the clip
    // description and the clip-level look.
    void describeAndApplyLook(const QString& baseMode);
};
