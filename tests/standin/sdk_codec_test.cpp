// The codec's configuration, the simulated CUDA pipeline and its device, and opening clips good and bad.
#include "tests/standin/support/sdkharness.h"

#include <QFile>

#include <fcntl.h>
#include <future>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using namespace sdktest;

namespace
{

// The fixture adds nothing to the inherited harness. Each test builds its own factory or codec,
// checks result codes and out-parameters directly, and where needed reads the recorded calls back
// through calls().
class SdkCodec : public SdkTest
{
};

TEST_F(SdkCodec, CpuThreadsAreKeptWithinTheirBounds)
{
    // Before anything is set, the codec is expected to report 4 threads, so this read has to come
    // before the cases below.
    Ref<IBlackmagicRaw> codec = this->codec();
    Ref<IBlackmagicRawConfiguration> configuration;
    ASSERT_EQ(codec->QueryInterface(IID_IBlackmagicRawConfiguration, configuration.outVoid()), S_OK);
    uint32_t threads = 0;
    ASSERT_EQ(configuration->GetCPUThreads(&threads), S_OK);
    EXPECT_EQ(threads, 4u);
    struct Case {
        uint32_t asked;
        HRESULT result;
        uint32_t after;
    };
    // The order of the cases matters because they share one configuration. The value 512 is
    // accepted third, so the refused 0 and 513 must both leave 512 behind, and the final 7 shows
    // that a refusal does not block later changes.
    const Case cases[] = {{1, S_OK, 1},           {64, S_OK, 64},           {512, S_OK, 512},
                          {0, E_INVALIDARG, 512}, {513, E_INVALIDARG, 512}, {7, S_OK, 7}};
    for (const Case& c : cases) {
        EXPECT_EQ(configuration->SetCPUThreads(c.asked), c.result) << c.asked;
        ASSERT_EQ(configuration->GetCPUThreads(&threads), S_OK);
        EXPECT_EQ(threads, c.after) << c.asked;
    }
    // The log keeps calls in order, so entry 0 is the first case, which asked for 1 thread.
    EXPECT_EQ(calls("Configuration.SetCPUThreads")[0].value("args").toObject().value("threads").toInt(), 1);
}

TEST_F(SdkCodec, CudaExistsOnlyWhileSimulated)
{
    for (bool simulated : {false, true}) {
        // Passing std::nullopt means no simulated device at all, which differs from passing an
        // empty name: that still gives a device, as the next test shows.
        Ref<IBlackmagicRawFactory> factory =
            this->factory({}, simulated ? std::optional<QByteArray>("Sim GPU") : std::nullopt);
        Ref<IBlackmagicRaw> codec;
        ASSERT_EQ(factory->CreateCodec(codec.out()), S_OK);
        Ref<IBlackmagicRawConfiguration> configuration;
        ASSERT_EQ(codec->QueryInterface(IID_IBlackmagicRawConfiguration, configuration.outVoid()), S_OK);
        // Each flag starts at the opposite of its expected answer, so a call that returned S_OK
        // without writing its result would fail the checks below.
        bool cpu = false, cuda = !simulated, metal = true;
        EXPECT_EQ(configuration->IsPipelineSupported(blackmagicRawPipelineCPU, &cpu), S_OK);
        EXPECT_EQ(configuration->IsPipelineSupported(blackmagicRawPipelineCUDA, &cuda), S_OK);
        EXPECT_EQ(configuration->IsPipelineSupported(blackmagicRawPipelineMetal, &metal), S_OK);
        EXPECT_TRUE(cpu);
        EXPECT_EQ(cuda, simulated);
        EXPECT_FALSE(metal);
        // Selecting the pipeline must agree with the support query: with no simulated device it
        // fails, and the device iterator below is empty as well.
        EXPECT_EQ(configuration->SetPipeline(blackmagicRawPipelineCUDA, nullptr, nullptr), simulated ? S_OK : E_FAIL);
        Ref<IBlackmagicRawPipelineDeviceIterator> devices = cudaDevices(factory.get(), simulated ? S_OK : E_FAIL);
        EXPECT_EQ(bool(devices), simulated);
    }
}

TEST_F(SdkCodec, TheDeviceCarriesTheSimulatedNameAndSetsThePipeline)
{
    struct Case {
        QByteArray name;
        bool named;
    };
    // An empty name still produces a device, but GetName then succeeds with a null string. Callers
    // therefore have to check the pointer as well as the result code.
    for (const Case& c : {Case{"Simulated RTX", true}, Case{"", false}}) {
        Ref<IBlackmagicRawFactory> factory = this->factory({}, c.name);
        Ref<IBlackmagicRawPipelineDeviceIterator> devices = cudaDevices(factory.get());
        ASSERT_TRUE(devices);
        Ref<IBlackmagicRawPipelineDevice> device;
        ASSERT_EQ(devices->CreateDevice(device.out()), S_OK);
        ASSERT_TRUE(device);
        // The non-null placeholder makes a null name meaningful: it can only be there if GetName
        // wrote it. In the named case it is replaced by a real string.
        CFStringRef name = reinterpret_cast<CFStringRef>(1);
        EXPECT_EQ(device->GetName(&name), S_OK);
        EXPECT_EQ(name != nullptr, c.named);
        EXPECT_EQ(text(name), QString::fromUtf8(c.name));
        // The caller owns the returned string and must release it, but CFRelease does not accept
        // null, which is what the unnamed case yields.
        if (name)
            CFRelease(name);

        Ref<IBlackmagicRaw> codec;
        ASSERT_EQ(factory->CreateCodec(codec.out()), S_OK);
        Ref<IBlackmagicRawConfiguration> configuration;
        ASSERT_EQ(codec->QueryInterface(IID_IBlackmagicRawConfiguration, configuration.outVoid()), S_OK);
        // Taking the settings from the device is enough to switch the pipeline. No SetPipeline
        // call is made here, yet GetPipeline below reports CUDA.
        ASSERT_EQ(configuration->SetFromDevice(device.get()), S_OK);
        BlackmagicRawPipeline pipeline = 0;
        EXPECT_EQ(configuration->GetPipeline(&pipeline, nullptr, nullptr), S_OK);
        EXPECT_EQ(pipeline, blackmagicRawPipelineCUDA);
        EXPECT_EQ(configuration->SetFromDevice(nullptr), E_POINTER);

        // One device: past it there is none.
        EXPECT_EQ(devices->Next(), S_FALSE);
        // A separate, empty Ref is used so that the check below shows the failed call produced no
        // device, rather than finding the first one.
        Ref<IBlackmagicRawPipelineDevice> second;
        EXPECT_EQ(devices->CreateDevice(second.out()), E_FAIL);
        EXPECT_FALSE(second);
    }
}

TEST_F(SdkCodec, ShapesTakeTheIteratorOrTheDeviceAway)
{
    // The two shapes break the chain at different links. With noDeviceIterator there is no
    // iterator to ask; with noDevice the iterator exists, and CreateDevice returns S_OK but hands
    // back null.
    struct Case {
        const char* faults;
        bool iterator;
    };
    for (const Case& c :
         {Case{R"({"shapes": {"noDeviceIterator": true}})", false}, Case{R"({"shapes": {"noDevice": true}})", true}}) {
        Ref<IBlackmagicRawFactory> factory = this->factory(c.faults, QByteArray("GPU"));
        Ref<IBlackmagicRawPipelineDeviceIterator> devices = cudaDevices(factory.get());
        ASSERT_EQ(bool(devices), c.iterator) << c.faults;
        if (!devices)
            continue;
        Ref<IBlackmagicRawPipelineDevice> device;
        EXPECT_EQ(devices->CreateDevice(device.out()), S_OK);
        EXPECT_FALSE(device);
    }
}

// Whatever lies at the path, a file that is not a whole clip is refused with a code, never a crash.
TEST_F(SdkCodec, OpenClipRefusesMissingTruncatedAndForeignFiles)
{
    // The bytes of a clip that does open are the source for the truncated copies, and the same
    // file is opened at the end as the control case.
    const QString good = makeClip("good.braw", ClipRecipe{{}, true, 20, 3});
    QFile file(good);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    file.close();

    std::vector<std::pair<QString, QByteArray>> bad = {
        {"empty.braw", {}},
        {"text.braw", "this is not a clip at all\n"},
        {"noise.braw", QByteArray(4096, '\x5a')},
        {"foreign.braw", QByteArray::fromHex("000000186674797069736f6d0000020069736f6d69736f32")},
    };
    // The cuts run from the first 8 bytes up to everything but the last byte, so losing a single
    // byte at the end is already enough for a refusal. The explicit qsizetype casts give the
    // braced list one element type, which it needs to compile.
    for (qsizetype cut : {qsizetype(8), qsizetype(40), bytes.size() / 3, bytes.size() / 2, bytes.size() - 1})
        bad.push_back({QString("cut%1.braw").arg(cut), bytes.left(cut)});

    Ref<IBlackmagicRaw> codec = this->codec();
    // Two paths have no file content to judge: one that does not exist, and the temporary
    // directory itself.
    std::vector<QString> paths = {dir.filePath("missing.braw"), dir.path()};
    for (const auto& [name, content] : bad) {
        // The QFile is local to the loop body, so its destructor flushes and closes it before the
        // next loop opens the path. Kept open, buffered content might not yet be on disk.
        QFile out(dir.filePath(name));
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(content);
        paths.push_back(out.fileName());
    }
    for (const QString& path : paths) {
        CfString name(path);
        // The value 1 is a marker that is only compared. It shows that a refused open leaves the
        // caller's pointer as it was, so callers must not rely on it being set to null.
        IBlackmagicRawClip* clip = reinterpret_cast<IBlackmagicRawClip*>(1);
        EXPECT_EQ(codec->OpenClip(name.get(), &clip), E_FAIL) << path.toStdString();
        EXPECT_EQ(clip, reinterpret_cast<IBlackmagicRawClip*>(1));
    }
    // This runs before the good clip is opened, so the log holds only refused calls, and each must
    // carry a non-empty error text.
    for (const QJsonObject& line : calls("Codec.OpenClip"))
        EXPECT_FALSE(line.value("args").toObject().value("error").toString().isEmpty());
    // The same codec still opens a whole clip, so the refusals above come from the files and not
    // from a codec that rejects everything or is stuck after a failure.
    EXPECT_TRUE(open(codec.get(), good));
    EXPECT_EQ(codec->OpenClip(nullptr, nullptr), E_POINTER);
}

// A named pipe would block a reader until someone writes; it is refused without being opened.
TEST_F(SdkCodec, OpenClipRefusesAPipeWithoutBlocking)
{
    const QString fifo = dir.filePath("pipe.braw");
    ASSERT_EQ(mkfifo(fifo.toUtf8().constData(), 0600), 0);
    Ref<IBlackmagicRaw> codec = this->codec();
    // The open runs on its own thread and passes its result through a promise, which lets the test
    // wait with a time limit instead of hanging along with the call.
    std::promise<HRESULT> result;
    std::future<HRESULT> answer = result.get_future();
    std::thread opener([&] {
        CfString name(fifo);
        IBlackmagicRawClip* clip = nullptr;
        result.set_value(codec->OpenClip(name.get(), &clip));
    });
    if (answer.wait_for(std::chrono::seconds(5)) != std::future_status::ready) {
        ADD_FAILURE() << "OpenClip blocked on a pipe";
        // A writer releases the blocked reader, so the test still ends.
        ::close(::open(fifo.toUtf8().constData(), O_WRONLY));
    }
    // The join is required on both routes: destroying a joinable std::thread ends the process, and
    // the lambda uses locals of this function by reference.
    opener.join();
    EXPECT_EQ(answer.get(), E_FAIL);
}

TEST_F(SdkCodec, ClipFactsComeFromTheFile)
{
    // The recipe's values are the expected answers further down. The frame rate is given as a
    // double but read as a float, so it is compared with 23.976f, not 23.976.
    const QString path = makeClip(
        "a.braw",
        ClipRecipe{
            {{"width", 48}, {"height", 20}, {"frameRate", 23.976}, {"frameCount", 5}, {"camera", "Test Camera 4K"}}});
    Ref<IBlackmagicRaw> codec = this->codec();
    Ref<IBlackmagicRawClip> clip = open(codec.get(), path);
    ASSERT_TRUE(clip);
    uint32_t width = 0, height = 0;
    float rate = 0;
    uint64_t frames = 0;
    EXPECT_EQ(clip->GetWidth(&width), S_OK);
    EXPECT_EQ(clip->GetHeight(&height), S_OK);
    EXPECT_EQ(clip->GetFrameRate(&rate), S_OK);
    EXPECT_EQ(clip->GetFrameCount(&frames), S_OK);
    EXPECT_EQ(width, 48u);
    EXPECT_EQ(height, 20u);
    EXPECT_EQ(rate, 23.976f);
    EXPECT_EQ(frames, 5u);
    CFStringRef camera = nullptr;
    EXPECT_EQ(clip->GetCameraType(&camera), S_OK);
    EXPECT_EQ(text(camera), "Test Camera 4K");
    // The camera string belongs to the caller, as the device name did, and has to be released
    // after use.
    CFRelease(camera);
    EXPECT_EQ(clip->GetWidth(nullptr), E_POINTER);
}

TEST_F(SdkCodec, TimecodesAdvanceWithTheFrame)
{
    const QString path = makeClip("a.braw", ClipRecipe{{{"startTimecode", "10:00:59:23"}, {"frameRate", 24}}});
    Ref<IBlackmagicRaw> codec = this->codec();
    Ref<IBlackmagicRawClip> clip = open(codec.get(), path);
    ASSERT_TRUE(clip);
    // At 24 frames per second the frame field runs from 0 to 23. The start 10:00:59:23 is thus the
    // last frame of its minute, and frame 1 carries through seconds into minutes to give
    // 10:01:00:00.
    const std::pair<uint64_t, const char*> cases[] = {{0, "10:00:59:23"}, {1, "10:01:00:00"}, {2, "10:01:00:01"}};
    for (const auto& [index, expected] : cases) {
        CFStringRef timecode = nullptr;
        ASSERT_EQ(clip->GetTimecodeForFrame(index, &timecode), S_OK);
        EXPECT_EQ(text(timecode), expected);
        CFRelease(timecode);
    }
    CFStringRef none = nullptr;
    // The recipe sets no frame count, and the clip made from it has 3 frames, so index 2 is the
    // last valid one and 3 is refused without writing a string.
    EXPECT_EQ(clip->GetTimecodeForFrame(3, &none), E_INVALIDARG);
    EXPECT_EQ(none, nullptr);
}

TEST_F(SdkCodec, JobsOutsideTheClipAreRefused)
{
    const QString path = makeClip("a.braw");
    Ref<IBlackmagicRaw> codec = this->codec();
    Ref<IBlackmagicRawClip> clip = open(codec.get(), path);
    ASSERT_TRUE(clip);
    // One Ref is shared by all the refused calls, so the single check at the end covers each of
    // them: none may leave a job behind.
    Ref<IBlackmagicRawJob> job;
    EXPECT_EQ(clip->CreateJobReadFrame(3, job.out()), E_INVALIDARG);
    EXPECT_EQ(clip->CreateJobReadFrame(0, nullptr), E_POINTER);
    CfString destination(dir.filePath("out.braw"));
    // The trim takes a first frame and a count, and must stay inside 3 frames. A count of 0 is
    // refused, 1 + 3 = 4 runs past the end, and a start of 3 is already beyond the last index, 2.
    EXPECT_EQ(clip->CreateJobTrim(destination.get(), 0, 0, nullptr, nullptr, job.out()), E_INVALIDARG);
    EXPECT_EQ(clip->CreateJobTrim(destination.get(), 1, 3, nullptr, nullptr, job.out()), E_INVALIDARG);
    EXPECT_EQ(clip->CreateJobTrim(destination.get(), 3, 1, nullptr, nullptr, job.out()), E_INVALIDARG);
    EXPECT_EQ(clip->CreateJobTrim(nullptr, 0, 1, nullptr, nullptr, job.out()), E_POINTER);
    EXPECT_FALSE(job);
}

} // namespace
