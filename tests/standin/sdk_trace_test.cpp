// The trace under concurrent calls, the Variant entry points, copies through the resource manager, device memory.
#include "tests/standin/support/devicebuffers.h"
#include "tests/standin/support/sdkharness.h"

#include "sdk/devicememory.h"

#include <thread>

using namespace sdktest;

namespace
{

class SdkTrace : public SdkTest
{
};

TEST_F(SdkTrace, ConcurrentCallsWriteWholeLines)
{
    const QString path = makeClip("a.braw");
    Ref<IBlackmagicRaw> codec = this->codec();
    Ref<IBlackmagicRawClip> clip = open(codec.get(), path);
    ASSERT_TRUE(clip);
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 300; ++i) {
                CFStringRef camera = nullptr;
                // A successful call gives the caller a reference to release. The check also keeps
                // CFRelease from being called with null, which would crash.
                if (clip->GetCameraType(&camera) == S_OK)
                    CFRelease(camera);
            }
        });
    // All threads are joined before the trace is read, so the count of 2400 cannot miss calls
    // still being made. The threads also use the clip by reference and must end before it goes.
    for (std::thread& thread : threads)
        thread.join();
    // Every line parses (checked while reading) and none went missing.
    EXPECT_EQ(calls("Clip.GetCameraType").size(), 8u * 300u);
}

TEST_F(SdkTrace, VariantClearReleasesAHeldString)
{
    ASSERT_TRUE(library().init);
    Variant v;
    // Junk in both fields, so that the checks after init show it really resets them.
    v.vt = 99;
    v.bits = 123;
    EXPECT_EQ(library().init(&v), S_OK);
    EXPECT_EQ(v.vt, blackmagicRawVariantTypeEmpty);
    EXPECT_EQ(v.bits, 0u);
    CFStringRef s = CFStringCreateWithCharacters(nullptr, reinterpret_cast<const UniChar*>(u"abc"), 3);
    // Creating the string gives a count of 1 and this makes it 2. The Variant takes over one of
    // them, so clear has to bring the count back to 1; the test's own reference keeps the string
    // alive for reading that count.
    CFRetain(s);
    v.vt = blackmagicRawVariantTypeString;
    v.bstrVal = s;
    EXPECT_EQ(library().clear(&v), S_OK);
    EXPECT_EQ(CFGetRetainCount(s), 1);
    EXPECT_EQ(v.vt, blackmagicRawVariantTypeEmpty);
    CFRelease(s);
    EXPECT_EQ(library().init(nullptr), E_POINTER);
    EXPECT_EQ(library().clear(nullptr), E_POINTER);
}

TEST_F(SdkTrace, ResourceManagerCopiesHostMemoryAndRefusesWhatIsNoDeviceBuffer)
{
    Ref<IBlackmagicRaw> codec = this->codec();
    Ref<IBlackmagicRawConfigurationEx> ex;
    ASSERT_EQ(codec->QueryInterface(IID_IBlackmagicRawConfigurationEx, ex.outVoid()), S_OK);
    Ref<IBlackmagicRawResourceManager> resources;
    ASSERT_EQ(ex->GetResourceManager(resources.out()), S_OK);
    // Seven letters and the terminator fill the 8 bytes, so the copy is a complete C string.
    char source[8] = "abcdefg", target[8] = {};
    const auto cpu = blackmagicRawResourceTypeBufferCPU, cuda = blackmagicRawResourceTypeBufferCUDA;
    EXPECT_EQ(resources->CopyResource(nullptr, nullptr, source, cpu, target, cpu, 8, false), S_OK);
    EXPECT_STREQ(target, "abcdefg");
    // The test's own buffers are no device memory, whatever type they are given.
    EXPECT_EQ(resources->CopyResource(nullptr, nullptr, source, cuda, target, cpu, 8, false), E_INVALIDARG);
    EXPECT_EQ(resources->CopyResource(nullptr, nullptr, source, cpu, target, cuda, 8, false), E_INVALIDARG);
    EXPECT_EQ(resources->CopyResource(nullptr, nullptr, source, fourCC("metb"), target, cpu, 8, false), E_INVALIDARG);
    // A null source is reported as a bad pointer, unlike the unsuitable types above.
    EXPECT_EQ(resources->CopyResource(nullptr, nullptr, nullptr, cpu, target, cpu, 8, false), E_POINTER);
    // Index 1 is the second copy, the first with a CUDA source, so this also shows that refused
    // calls are traced with their arguments.
    const QJsonObject args = calls("ResourceManager.CopyResource")[1].value("args").toObject();
    EXPECT_EQ(args.value("sourceType").toString(), "cuda");
    EXPECT_EQ(args.value("sizeBytes").toInt(), 8);
}

TEST(SdkDeviceMemory, CopiesAreCheckedAgainstTheBufferSize)
{
    auto buffer = std::make_unique<standin::DeviceBuffer>(16);
    void* handle = buffer->handle();
    EXPECT_EQ(standin::deviceBufferSize(handle), 16u);
    // 16 characters and a terminator. Only the 16 are copied; the zeroed last byte of out ends the
    // string for the comparison.
    const char in[17] = "0123456789abcdef";
    char out[17] = {};
    EXPECT_TRUE(standin::DeviceBuffer::write(handle, in, 16));
    EXPECT_TRUE(standin::DeviceBuffer::read(handle, out, 16));
    EXPECT_STREQ(out, in);
    // out has room for 17 bytes but the buffer holds 16, so it is the buffer's size that refuses
    // this read.
    EXPECT_FALSE(standin::DeviceBuffer::read(handle, out, 17));
    EXPECT_FALSE(standin::DeviceBuffer::read(in, out, 1));
    // The handle is no host address.
    EXPECT_NE(handle, static_cast<void*>(buffer->data()));
    // The handle's value is kept past the buffer's end: from then on its size is 0 and even a read
    // of one byte is refused.
    buffer.reset();
    EXPECT_EQ(standin::deviceBufferSize(handle), 0u);
    EXPECT_FALSE(standin::DeviceBuffer::read(handle, out, 1));
}

} // namespace
