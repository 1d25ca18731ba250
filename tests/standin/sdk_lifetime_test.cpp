// Reference counting, QueryInterface and the created/destroyed balance of the SDK library's objects.
#include "tests/standin/support/sdkharness.h"

#include <QJsonArray>

using namespace sdktest;

namespace
{

class SdkLifetime : public SdkTest
{
};

TEST_F(SdkLifetime, EntryPointsAreExported)
{
    EXPECT_TRUE(library().create);
    EXPECT_TRUE(library().init);
    EXPECT_TRUE(library().clear);
}

// The count runs 1 from codec(), 2 after AddRef, 3 after QueryInterface, 4 and back to 3 through
// the configuration, then 2. Those last two belong to the two Refs, whose destructors release them
// at the closing brace, so the codec may be reported destroyed only after the inner scope.
TEST_F(SdkLifetime, AddRefAndReleaseCountAndTheLastReleaseDestroys)
{
    {
        Ref<IBlackmagicRaw> codec = this->codec();
        ASSERT_TRUE(codec);
        EXPECT_EQ(codec->AddRef(), 2u);
        Ref<IBlackmagicRawConfiguration> configuration;
        ASSERT_EQ(codec->QueryInterface(IID_IBlackmagicRawConfiguration, configuration.outVoid()), S_OK);
        // The configuration is the codec itself: one count for both.
        EXPECT_EQ(configuration->AddRef(), 4u);
        EXPECT_EQ(configuration->Release(), 3u);
        EXPECT_EQ(codec->Release(), 2u);
        EXPECT_TRUE(calls("Codec.destroyed").empty());
    }
    EXPECT_EQ(calls("Codec.destroyed").size(), 1u);
    expectAllReleased();
}

TEST_F(SdkLifetime, QueryInterfaceAnswersOnlyTheObjectsInterfaces)
{
    Ref<IBlackmagicRaw> codec = this->codec();
    ASSERT_TRUE(codec);
    // This is the id of IUnknown, which every COM object has to answer, not an id the codec does
    // not know. The named copy gives the table an address to point at.
    const CFUUIDBytes unknown = IUnknownUUID;
    struct Case {
        const CFUUIDBytes* iid;
        HRESULT result;
    };
    // The codec answers for its configuration and tone curve interfaces itself, while a clip and a
    // callback are other objects. The order of the rows matters, because the trace checks below
    // pick queries by index.
    const Case cases[] = {
        {&unknown, S_OK},
        {&IID_IBlackmagicRaw, S_OK},
        {&IID_IBlackmagicRawConfiguration, S_OK},
        {&IID_IBlackmagicRawConfigurationEx, S_OK},
        {&IID_IBlackmagicRawToneCurve, S_OK},
        {&IID_IBlackmagicRawClip, E_NOINTERFACE},
        {&IID_IBlackmagicRawCallback, E_NOINTERFACE},
    };
    for (const Case& c : cases) {
        // Starts as a non-null value that is never dereferenced, so the null check after a refusal
        // proves that the codec wrote null itself.
        void* out = reinterpret_cast<void*>(1);
        EXPECT_EQ(codec->QueryInterface(*c.iid, &out), c.result);
        if (c.result == S_OK) {
            ASSERT_NE(out, nullptr);
            // A successful query hands out a reference; without this release the codec would
            // outlive the test's Ref.
            static_cast<IUnknown*>(out)->Release();
        } else {
            EXPECT_EQ(out, nullptr);
        }
    }
    EXPECT_EQ(codec->QueryInterface(IID_IBlackmagicRaw, nullptr), E_POINTER);
    const std::vector<QJsonObject> queries = calls("Codec.QueryInterface");
    // Seven rows plus the call with a null out pointer, which is traced although it fails. Index 0
    // is therefore the IUnknown row and index 6 the callback row.
    ASSERT_EQ(queries.size(), 8u);
    EXPECT_EQ(queries[0].value("args").toObject().value("iid").toString(), "IUnknown");
    EXPECT_EQ(queries[6].value("args").toObject().value("iid").toString(), "Callback");
    EXPECT_EQ(queries[6].value("result").toInt(), int(E_NOINTERFACE));
}

TEST_F(SdkLifetime, ClipOffersSoundAndMotionExactlyWhenItHasThem)
{
    struct Case {
        const char* name;
        bool audio;
        uint32_t gyroSize;
    };
    // The four rows cover each combination of sound and motion, so an interface offered because of
    // the other one would be noticed. A gyroSize of 0 means no motion.
    const Case cases[] = {
        {"plain.braw", false, 0}, {"sound.braw", true, 0}, {"motion.braw", false, 3}, {"both.braw", true, 6}};
    Ref<IBlackmagicRaw> codec = this->codec();
    ASSERT_TRUE(codec);
    for (const Case& c : cases) {
        ClipRecipe recipe;
        recipe.audio = c.audio;
        recipe.gyroSize = c.gyroSize;
        // The count follows the size, so a clip without motion has neither samples nor a sample
        // size.
        recipe.gyroCount = c.gyroSize ? 10 : 0;
        Ref<IBlackmagicRawClip> clip = open(codec.get(), makeClip(c.name, recipe));
        ASSERT_TRUE(clip);
        Ref<IBlackmagicRawClipAudio> audio;
        Ref<IBlackmagicRawClipGyroscopeMotion> motion;
        EXPECT_EQ(clip->QueryInterface(IID_IBlackmagicRawClipAudio, audio.outVoid()), c.audio ? S_OK : E_NOINTERFACE)
            << c.name;
        EXPECT_EQ(clip->QueryInterface(IID_IBlackmagicRawClipGyroscopeMotion, motion.outVoid()),
                  c.gyroSize ? S_OK : E_NOINTERFACE)
            << c.name;
        // Checks the pointer as well as the result: a refusal has to leave the Ref empty, and a
        // success has to fill it.
        EXPECT_EQ(bool(audio), c.audio);
        EXPECT_EQ(bool(motion), c.gyroSize != 0);
    }
}

// A whole session's worth of objects, released in an arbitrary order, leaves nothing behind.
TEST_F(SdkLifetime, EveryObjectOfASessionIsReleased)
{
    const QString path = makeClip("a.braw", ClipRecipe{{}, true, 5, 3});
    {
        // The inner scope bounds the lifetime of all the Refs. Those not reset by hand are
        // released at its end in reverse order of declaration, from the metadata iterator back to
        // the device iterator, so the clip goes before the resource manager and the configuration.
        Ref<IBlackmagicRawFactory> factory = this->factory({}, QByteArray("Simulated GPU"));
        Ref<IBlackmagicRaw> codec;
        ASSERT_EQ(factory->CreateCodec(codec.out()), S_OK);
        Ref<IBlackmagicRawPipelineDeviceIterator> devices = cudaDevices(factory.get());
        ASSERT_TRUE(devices);
        Ref<IBlackmagicRawPipelineDevice> device;
        ASSERT_EQ(devices->CreateDevice(device.out()), S_OK);
        Ref<IBlackmagicRawConfigurationEx> configurationEx;
        ASSERT_EQ(codec->QueryInterface(IID_IBlackmagicRawConfigurationEx, configurationEx.outVoid()), S_OK);
        Ref<IBlackmagicRawResourceManager> resources;
        ASSERT_EQ(configurationEx->GetResourceManager(resources.out()), S_OK);
        Ref<IBlackmagicRawClip> clip = open(codec.get(), path);
        ASSERT_TRUE(clip);
        Ref<IBlackmagicRawClipProcessingAttributes> attributes;
        ASSERT_EQ(clip->CloneClipProcessingAttributes(attributes.out()), S_OK);
        Ref<IBlackmagicRawMetadataIterator> metadata;
        ASSERT_EQ(clip->GetMetadataIterator(metadata.out()), S_OK);
        // The codec goes first; the clip keeps what it needs.
        codec.reset();
        factory.reset();
        // Starts at 0, so a call that reports success without writing a width fails the next
        // check.
        uint32_t width = 0;
        EXPECT_EQ(clip->GetWidth(&width), S_OK);
        EXPECT_EQ(width, 32u);
    }
    // Has to stay outside the scope, since inside it the remaining Refs would still count as live
    // objects.
    expectAllReleased();
}

} // namespace
