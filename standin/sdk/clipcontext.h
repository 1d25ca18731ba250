// What the codec's clips and jobs share: the codec's runner, callback and pipeline, and the opened clip file.
#pragma once

#include "BlackmagicRawAPI.h"
#include "sdk/comobject.h"
#include "sdk/jobrunner.h"

#include <QJsonObject>
#include <QString>

#include <memory>
#include <mutex>

namespace standin
{

class ClipFile;

// The codec's state, kept alive by the codec, its clips and their jobs, so a job never outlives what it uses.
class CodecState
{
public:
    JobRunner runner;

    // The callback object jobs report to (null: none); held with a reference of its own.
    ComPtr<IBlackmagicRawCallback> callback() const
    {
        std::lock_guard<std::mutex> guard(lock);
        return current;
    }
    void setCallback(IBlackmagicRawCallback* callback)
    {
        ComPtr<IBlackmagicRawCallback> next = ComPtr<IBlackmagicRawCallback>::retain(callback);
        std::lock_guard<std::mutex> guard(lock);
        std::swap(current, next); // the old one is released outside the lock, by next going
    }

    // 'cpub', or 'cuda' for the simulated device (processed images then live in device memory).
    BlackmagicRawPipeline pipeline() const
    {
        std::lock_guard<std::mutex> guard(lock);
        return pipelineInUse;
    }
    void setPipeline(BlackmagicRawPipeline pipeline)
    {
        std::lock_guard<std::mutex> guard(lock);
        pipelineInUse = pipeline;
    }
    bool onDevice() const { return pipeline() == blackmagicRawPipelineCUDA; }

    // The thread count SetCPUThreads asked for; the runner follows it.
    uint32_t threads() const { return runner.threads(); }

    // The "toneCurveDefaults" of the clips this codec opened, by camera type, for GetToneCurve.
    void rememberToneCurveDefaults(const QString& camera, const QJsonObject& defaults)
    {
        std::lock_guard<std::mutex> guard(lock);
        toneCurveDefaults.insert(camera, defaults);
    }
    QJsonObject toneCurveDefaultsFor(const QString& camera) const
    {
        std::lock_guard<std::mutex> guard(lock);
        return toneCurveDefaults.value(camera).toObject();
    }

private:
    mutable std::mutex lock;
    ComPtr<IBlackmagicRawCallback> current;
    BlackmagicRawPipeline pipelineInUse = blackmagicRawPipelineCPU;
    QJsonObject toneCurveDefaults;
};

// One opened clip as its jobs see it.
struct ClipContext {
    std::shared_ptr<CodecState> codec;
    std::shared_ptr<const ClipFile> file; // read-only and thread-safe
    QString path;

    JobRunner& runner() const { return codec->runner; }
    ComPtr<IBlackmagicRawCallback> callback() const { return codec->callback(); }
    BlackmagicRawPipeline pipeline() const { return codec->pipeline(); }
    bool onDevice() const { return codec->onDevice(); }
    uint32_t threads() const { return codec->threads(); }
};

} // namespace standin
