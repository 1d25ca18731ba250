// Opening a clip: settings check, SDK loading, codec set-up on the CPU or CUDA back end, the clip's facts.
#include "session/conversions.h"
#include "session/rawsettings.h"
#include "session/session.h"
#include "session/sessionmessages.h"

#include <QCoreApplication>

#include <stdexcept>

namespace
{

// 4 when unset or unparsable, else the value taken as unsigned and capped at 64 (so negatives give 64).
uint32_t cpuThreadCount()
{
    // The cast turns -1 into 4294967295, which the cap below brings to 64; an explicit 0 gives 4,
    // just as an unset variable does.
    const uint32_t requested = uint32_t(qEnvironmentVariableIntValue("TALVERO_BRAW_CPU_THREADS"));
    if (requested == 0)
        return 4;
    return requested < 64 ? requested : 64;
}

// Exact, case-sensitive match: "CUDA" or a misspelt word selects the CPU without an error.
bool cudaRequested()
{
    return qEnvironmentVariable("TALVERO_BRAW_BACKEND", QStringLiteral("cpu")) == QLatin1String("cuda");
}

void loadSdk(Session& session)
{
    // Relative to the executable's folder, so the working directory does not matter.
    const Str directory(QCoreApplication::applicationDirPath() +
                        QStringLiteral("/../runtime/mac-braw-sdk/Mac/Libraries"));
    // reset() adopts the returned reference without adding one; the Session's destructor releases
    // it.
    session.factory.reset(CreateBlackmagicRawFactoryInstanceFromPath(directory.get()));
    if (!session.factory)
        throw std::runtime_error(sessionmessages::kCannotLoadSdk);
}

// The first CUDA device drives the pipeline; there is no fallback to the CPU.
void setUpCuda(Session& session, IBlackmagicRawConfiguration* configuration)
{
    // Starts false, so a query that succeeds without setting it counts as unsupported.
    bool supported = false;
    require(configuration->IsPipelineSupported(blackmagicRawPipelineCUDA, &supported), "Check CUDA");
    if (!supported)
        throw std::runtime_error(
            "NVIDIA CUDA is unavailable. Select CPU in Edit > Settings > BRAW Processing and restart TALVERO.");
    SdkRef<IBlackmagicRawPipelineDeviceIterator> devices;
    require(session.factory->CreatePipelineDeviceIterator(blackmagicRawPipelineCUDA, blackmagicRawInteropNone,
                                                          devices.out()),
            "CUDA devices");
    // Tested apart from the result code, so that a success with no object gives the editor's
    // no-device message instead of the E_POINTER that requireObject would report.
    if (!devices)
        throw std::runtime_error(sessionmessages::kNoCudaDevice);
    require(devices->CreateDevice(session.device.out()), "CUDA device");
    if (!session.device)
        throw std::runtime_error(sessionmessages::kNoCudaDevice);
    // The device stays in the Session, declared before codec, and so is released only after the
    // codec it configures.
    require(configuration->SetFromDevice(session.device.get()), "CUDA pipeline");
    Str name;
    session.device->GetName(name.out());
    session.deviceName = text(name.get());
    // Set last: backend keeps its default "cpu" if a step above threw.
    session.backend = QStringLiteral("cuda");
}

void readClipFacts(Session& session)
{
    IBlackmagicRawClip* clip = session.clip.get();
    require(clip->GetWidth(&session.width), "Width");
    require(clip->GetHeight(&session.height), "Height");
    require(clip->GetFrameRate(&session.frameRate), "FPS");
    require(clip->GetFrameCount(&session.frameCount), "Frames");
    requireObject(clip->CloneClipProcessingAttributes(session.clipAttributes.out()), session.clipAttributes,
                  "RAW attributes");
}

} // namespace

// On a failure part-way the references obtained so far stay in their fields for the destructor to release.
void Session::open(const QString& clipPath, QString settingsString)
{
    // Checked first, so a bad string fails before the SDK is loaded.
    if (!RawSettings::valid(settingsString))
        throw std::runtime_error(sessionmessages::kInvalidSettings);
    // A bare "film" leaves settings empty and gives the base mode "film"; a packed object without
    // "mode" gives "extended".
    settings = RawSettings::read(settingsString);
    const QString baseMode = RawSettings::base(settingsString);

    loadSdk(*this);
    // requireObject takes codec by reference and so sees what the call stored, whichever argument
    // is evaluated first.
    requireObject(factory->CreateCodec(codec.out()), codec, "Create codec");
    SdkRef<IBlackmagicRawConfiguration> configuration;
    requireObject(codec->QueryInterface(IID_IBlackmagicRawConfiguration, configuration.outVoid()), configuration,
                  "Configuration");
    require(configuration->SetCPUThreads(cpuThreadCount()), "CPU threads");
    if (cudaRequested())
        setUpCuda(*this, configuration.get());
    else
        require(configuration->SetPipeline(blackmagicRawPipelineCPU, nullptr, nullptr), "CPU pipeline");

    // Needed only to fetch the resource manager, which the Session keeps; this reference goes when
    // open returns.
    SdkRef<IBlackmagicRawConfigurationEx> configurationEx;
    requireObject(codec->QueryInterface(IID_IBlackmagicRawConfigurationEx, configurationEx.outVoid()), configurationEx,
                  "Resource configuration");
    requireObject(configurationEx->GetResourceManager(resourceManager.out()), resourceManager, "Resource manager");

    {
        const Str path(clipPath);
        requireObject(codec->OpenClip(path.get(), clip.out()), clip, "Open BRAW");
    }
    readClipFacts(*this);
    describeAndApplyLook(baseMode);
    // Last, so an open that fails earlier never registers this object; the destructor flushes the
    // jobs and then clears the callback.
    require(codec->SetCallback(this), "Set callback");
}
