// The frame chain through the loaded library: callbacks in order on workers, pixels as the development makes them.
#include "clip/clipformat.h"
#include "develop/develop.h"
#include "tests/standin/support/frame_harness.h"

#include <gtest/gtest.h>

using namespace frametest;

namespace
{

// The height does not divide by eight: 180 / 8 is 22 in whole numbers, so the eighth scale also
// tests that a partial row is dropped.
const uint32_t kWidth = 320, kHeight = 180;

// Makes the expected pixels by opening the clip file directly and calling the development, without
// going through the SDK interfaces. A file that does not open is recorded as a failure and gives
// an empty vector.
std::vector<uint16_t> developed(const QString& path, uint64_t index, standin::DecodeScale scale,
                                const standin::Look& look)
{
    QString error;
    const auto file = standin::ClipFile::open(path, &error);
    EXPECT_TRUE(file) << error.toStdString();
    if (!file)
        return {};
    // scaledSize fills both before they size the buffer, which holds four 16-bit values for each
    // pixel.
    uint32_t w, h;
    standin::scaledSize(file->width(), file->height(), scale, &w, &h);
    std::vector<uint16_t> out(size_t(w) * h * 4);
    EXPECT_TRUE(standin::developFrame(*file, index, scale, look, {}, 3, out.data()));
    return out;
}

// The double is converted to the union member that matches the type, since the receiver reads the
// member vt names. Any type other than Float32 and S16 is written as U32, so a new type needs its
// own branch.
void setNumber(IBlackmagicRawFrameProcessingAttributes* attributes, uint32_t id, BlackmagicRawVariantType type,
               double value)
{
    Variant v;
    variantInit(&v);
    v.vt = type;
    if (type == blackmagicRawVariantTypeFloat32)
        v.fltVal = float(value);
    else if (type == blackmagicRawVariantTypeS16)
        v.iVal = int16_t(value);
    else
        v.uintVal = uint32_t(value);
    EXPECT_EQ(attributes->SetFrameAttribute(id, &v), S_OK);
    variantClear(&v);
}

void setGamma(IBlackmagicRawClipProcessingAttributes* attributes, const QString& gamma)
{
    Variant v;
    variantInit(&v);
    v.vt = blackmagicRawVariantTypeString;
    // Both QString::size and CFString count UTF-16 units, so the length passes over unchanged.
    v.bstrVal = CFStringCreateWithCharacters(nullptr, reinterpret_cast<const UniChar*>(gamma.utf16()), gamma.size());
    EXPECT_EQ(attributes->SetClipAttribute(fourCC("gama"), &v), S_OK);
    variantClear(&v);
}

} // namespace

TEST(FrameChain, CallbacksComeInOrderOnWorkerThreads)
{
    OpenedClip opened(kWidth, kHeight, 4);
    ASSERT_TRUE(opened.ok());
    ChainCallback chain;
    chain.clipAttributes = opened.clipAttributes.get();
    // Frames count from zero, so this is the third of four. The record is examined straight after
    // the call, which relies on read returning only once the chain has ended.
    opened.read(2, chain);
    const std::vector<std::string> order{"ReadComplete", "DecodeComplete", "ProcessComplete"};
    EXPECT_EQ(chain.record.events, order);
    EXPECT_EQ(chain.record.results, (std::vector<HRESULT>{S_OK, S_OK, S_OK}));
    for (std::thread::id thread : chain.record.threads)
        EXPECT_NE(thread, std::this_thread::get_id());
    EXPECT_EQ(chain.record.frameIndex, 2u);
    EXPECT_EQ(chain.record.resourceType, blackmagicRawResourceTypeBufferCPU);
    // Four channels of two bytes make 8 bytes a pixel, here 320 * 180 * 8 = 460800.
    EXPECT_EQ(chain.record.sizeBytes, kWidth * kHeight * 8);
}

TEST(FrameChain, PixelsEqualTheDevelopmentAtEveryScale)
{
    struct Case {
        BlackmagicRawResolutionScale sdkScale;
        standin::DecodeScale scale;
        uint32_t width, height;
    };
    const Case cases[] = {
        {blackmagicRawResolutionScaleFull, standin::DecodeScale::Full, kWidth, kHeight},
        {blackmagicRawResolutionScaleHalf, standin::DecodeScale::Half, kWidth / 2, kHeight / 2},
        {blackmagicRawResolutionScaleQuarter, standin::DecodeScale::Quarter, kWidth / 4, kHeight / 4},
        {blackmagicRawResolutionScaleEighth, standin::DecodeScale::Eighth, kWidth / 8, kHeight / 8},
    };
    OpenedClip opened(kWidth, kHeight, 3, 6);
    ASSERT_TRUE(opened.ok());
    // The gamma is set on the clip's attributes and again in the look below. The two must name the
    // same one, or the pixels could not be expected to match.
    setGamma(opened.clipAttributes.get(), "Blackmagic Design Video");
    standin::Look look;
    look.gamma = "Blackmagic Design Video";
    for (const Case& c : cases) {
        ChainCallback chain;
        chain.clipAttributes = opened.clipAttributes.get();
        chain.scale = c.sdkScale;
        opened.read(1, chain);
        EXPECT_EQ(chain.record.width, c.width);
        EXPECT_EQ(chain.record.height, c.height);
        EXPECT_EQ(chain.record.pixels, developed(opened.path, 1, c.scale, look)) << c.width;
    }
}

TEST(FrameChain, FrameAttributesAndNullSetsReachThePixels)
{
    OpenedClip opened(kWidth, kHeight, 2);
    ASSERT_TRUE(opened.ok());
    ChainCallback adjusted;
    adjusted.clipAttributes = opened.clipAttributes.get();
    // The four values differ from the recorded look, and the same four are put into the expected
    // look below. A change to one list needs the same change in the other.
    adjusted.adjust = [](IBlackmagicRawFrameProcessingAttributes* attributes) {
        setNumber(attributes, fourCC("wbkv"), blackmagicRawVariantTypeU32, 3200);
        setNumber(attributes, fourCC("wbtn"), blackmagicRawVariantTypeS16, 12);
        setNumber(attributes, fourCC("expo"), blackmagicRawVariantTypeFloat32, 1.5);
        setNumber(attributes, fourCC("fiso"), blackmagicRawVariantTypeU32, 1600);
    };
    opened.read(0, adjusted);
    standin::Look look; // the clip's recorded look: Film, 5600 K, ISO 800
    look.kelvin = 3200;
    look.tint = 12;
    look.exposure = 1.5;
    look.iso = 1600;
    EXPECT_EQ(adjusted.record.pixels, developed(opened.path, 0, standin::DecodeScale::Full, look));

    ChainCallback recorded; // no clip attribute set: the clip's recorded one
    // This reads the same frame of the same clip as before, so it also shows that the adjustments
    // made above did not stay with the clip.
    opened.read(0, recorded);
    EXPECT_EQ(recorded.record.pixels, developed(opened.path, 0, standin::DecodeScale::Full, standin::Look{}));
}

TEST(FrameChain, SimulatedDeviceHandsOutImagesOnlyThroughTheResourceManager)
{
    // Declared before the clip so that it is in place when the clip opens and, as locals end in
    // reverse order, is undone only after the clip is gone.
    ScopedEnv cuda("BRAW_STANDIN_CUDA", "Stand-in GPU");
    OpenedClip opened(kWidth, kHeight, 2, 4, true);
    ASSERT_TRUE(opened.ok());
    ChainCallback chain;
    chain.clipAttributes = opened.clipAttributes.get();
    chain.scale = blackmagicRawResolutionScaleHalf;
    opened.read(1, chain);
    EXPECT_NE(chain.record.resourceType, blackmagicRawResourceTypeBufferCPU);
    EXPECT_TRUE(chain.record.deviceContext);
    // At half scale this is 160 * 90 * 8 = 115200 bytes, the same layout as the CPU buffer.
    EXPECT_EQ(chain.record.sizeBytes, (kWidth / 2) * (kHeight / 2) * 8);
    EXPECT_EQ(chain.record.copyResult, S_OK);
    EXPECT_EQ(chain.record.pixels, developed(opened.path, 1, standin::DecodeScale::Half, standin::Look{}));
}

TEST(FrameChain, KeptObjectsOutliveTheirCallbacksButTheBufferDoesNot)
{
    OpenedClip opened(64, 32, 2);
    ASSERT_TRUE(opened.ok());
    ChainCallback chain;
    // No clip attributes are given, as this test looks at the objects' lifetimes and not at the
    // pixels.
    chain.keepFrame = chain.keepImage = true;
    opened.read(1, chain);
    ASSERT_TRUE(chain.keptFrame);
    uint64_t index = 0;
    EXPECT_EQ(chain.keptFrame->GetFrameIndex(&index), S_OK);
    EXPECT_EQ(index, 1u);
    ASSERT_TRUE(chain.keptImage);
    uint32_t width = 0;
    EXPECT_EQ(chain.keptImage->GetWidth(&width), S_OK);
    EXPECT_EQ(width, 64u);
    void* resource = nullptr;
    // Any negative HRESULT is a failure. The test asks for no particular code, only that the kept
    // image no longer gives out its buffer.
    EXPECT_LT(chain.keptImage->GetResource(&resource), 0); // valid during ProcessComplete only
}
