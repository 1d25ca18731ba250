// The simulated CUDA pipeline's device iterator (one device) and device.
#pragma once

#include "sdk/comobject.h"

#include <QString>

#include <atomic>

namespace standin
{

class PipelineDeviceIterator final : public ComObject<IBlackmagicRawPipelineDeviceIterator>
{
public:
    explicit PipelineDeviceIterator(QString deviceName)
        : ComObject("PipelineDeviceIterator"), deviceName(std::move(deviceName))
    {
    }

    // There is one device: Next moves past it and answers S_FALSE.
    HRESULT Next() override;
    HRESULT GetPipeline(BlackmagicRawPipeline* pipeline) override;
    // The device under the iterator; E_FAIL once the iterator has moved past it.
    HRESULT CreateDevice(IBlackmagicRawPipelineDevice** pipelineDevice) override;

private:
    const QString deviceName;
    std::atomic<bool> pastEnd{false};
};

class PipelineDevice final : public ComObject<IBlackmagicRawPipelineDevice>
{
public:
    explicit PipelineDevice(QString deviceName) : ComObject("PipelineDevice"), deviceName(std::move(deviceName)) {}

    // The BRAW_STANDIN_CUDA value; an empty one gives a null name with S_OK.
    HRESULT GetName(CFStringRef* name) override;
    HRESULT GetPipeline(BlackmagicRawPipeline* pipeline) override;

private:
    const QString deviceName;
};

} // namespace standin
