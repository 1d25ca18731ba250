// The frame object and its processing attributes as the program queries them.
#include "tests/standin/support/frame_harness.h"

#include <gtest/gtest.h>

#include <QString>

using namespace frametest;

namespace
{

// Copies the characters into a QString and then releases the string, so it is for strings the
// caller owns. One that still belongs to a Variant must not be passed, or it would be released
// twice.
QString text(CFStringRef string)
{
    const QString out = QString::fromUtf16(reinterpret_cast<const char16_t*>(CFStringGetCharactersPtr(string)),
                                           CFStringGetLength(string));
    CFRelease(string);
    return out;
}

// An unexpected type gives -1e9, far outside every range tested here, so it fails the comparison
// instead of passing for a real value.
double number(const Variant& v)
{
    switch (v.vt) {
    case blackmagicRawVariantTypeS16:
        return v.iVal;
    case blackmagicRawVariantTypeU32:
        return v.uintVal;
    case blackmagicRawVariantTypeFloat32:
        return v.fltVal;
    default:
        return -1e9;
    }
}

// Runs the read of one frame and keeps the frame for the test.
struct KeptFrame {
    // Forty frames, so that index 30 exists. The clip is declared before the callback and so is
    // destroyed after the frame the callback keeps.
    OpenedClip opened{96, 64, 40};
    ChainCallback chain;
    // Borrowed from chain.keptFrame, which holds the reference. It stays null if the clip did not
    // open or no frame arrived, so each test asserts it first.
    IBlackmagicRawFrame* frame = nullptr;

    explicit KeptFrame(uint64_t index)
    {
        chain.keepFrame = true;
        if (opened.ok())
            opened.read(index, chain);
        frame = chain.keptFrame.get();
    }
};

} // namespace

TEST(FrameObjects, IndexTimecodeAndMetadataFollowTheFrame)
{
    // The timecodes start at one hour and count 24 frames to the second: frame 30 is one second
    // and 30 - 24 = 6 frames.
    for (auto [index, timecode] : {std::pair{0u, "01:00:00:00"}, std::pair{30u, "01:00:01:06"}}) {
        KeptFrame kept(index);
        ASSERT_TRUE(kept.frame);
        // Neither expected index is 99, so a call that returned S_OK without writing would be
        // noticed.
        uint64_t got = 99;
        EXPECT_EQ(kept.frame->GetFrameIndex(&got), S_OK);
        EXPECT_EQ(got, index);
        CFStringRef code = nullptr;
        ASSERT_EQ(kept.frame->GetTimecode(&code), S_OK);
        EXPECT_EQ(text(code), timecode);

        Ref<IBlackmagicRawMetadataIterator> iterator;
        ASSERT_EQ(kept.frame->GetMetadataIterator(iterator.out()), S_OK);
        QStringList keys;
        QString metadataTimecode;
        // The iterator already stands on the first entry, so the entry is read before Next is
        // called. A while loop would skip it.
        do {
            CFStringRef key = nullptr;
            Variant value;
            variantInit(&value);
            if (iterator->GetKey(&key) == S_OK && iterator->GetData(&value) == S_OK) {
                keys << text(key);
                // The text is copied by hand here because the variant still owns the string and
                // gives it up in variantClear below.
                if (keys.last() == "timecode" && value.vt == blackmagicRawVariantTypeString)
                    metadataTimecode =
                        QString::fromUtf16(reinterpret_cast<const char16_t*>(CFStringGetCharactersPtr(value.bstrVal)),
                                           CFStringGetLength(value.bstrVal));
            }
            // This runs on each pass, even when GetKey failed and no data was fetched, which
            // variantInit above makes valid.
            variantClear(&value);
        } while (iterator->Next() == S_OK);
        EXPECT_TRUE(keys.contains("iso"));
        EXPECT_EQ(metadataTimecode, timecode);
    }
}

TEST(FrameObjects, ScaleAndFormatTakeOnlyWhatTheDecodeMakes)
{
    KeptFrame kept(1);
    ASSERT_TRUE(kept.frame);
    BlackmagicRawResolutionScale scale = 0;
    EXPECT_EQ(kept.frame->GetResolutionScale(&scale), S_OK);
    EXPECT_EQ(scale, blackmagicRawResolutionScaleFull); // the chain set 'full'
    for (BlackmagicRawResolutionScale s :
         {blackmagicRawResolutionScaleHalf, blackmagicRawResolutionScaleQuarter, blackmagicRawResolutionScaleEighth}) {
        EXPECT_EQ(kept.frame->SetResolutionScale(s), S_OK);
        EXPECT_EQ(kept.frame->GetResolutionScale(&scale), S_OK);
        EXPECT_EQ(scale, s);
    }
    // A refused scale must leave the stored one alone: the last accepted was the eighth, and that
    // is what is read back.
    EXPECT_EQ(kept.frame->SetResolutionScale(fourCC("tiny")), E_INVALIDARG);
    EXPECT_EQ(kept.frame->GetResolutionScale(&scale), S_OK);
    EXPECT_EQ(scale, blackmagicRawResolutionScaleEighth);

    BlackmagicRawResourceFormat format = 0;
    EXPECT_EQ(kept.frame->GetResourceFormat(&format), S_OK);
    EXPECT_EQ(format, blackmagicRawResourceFormatRGBAU16);
    EXPECT_EQ(kept.frame->SetResourceFormat(blackmagicRawResourceFormatRGBAU8), E_INVALIDARG);
    EXPECT_EQ(kept.frame->GetResourceFormat(nullptr), E_POINTER);
}

TEST(FrameObjects, AttributesHaveCameraTypesRangesAndLists)
{
    KeptFrame kept(0);
    ASSERT_TRUE(kept.frame);
    Ref<IBlackmagicRawFrameProcessingAttributes> attributes;
    ASSERT_EQ(kept.frame->CloneFrameProcessingAttributes(attributes.out()), S_OK);
    struct Case {
        const char* name;
        uint32_t id;
        BlackmagicRawVariantType type;
        double value, min, max;
    };
    // The values are those of the recorded look, and the types must match exactly, as number()
    // reads the member that vt names.
    const Case cases[] = {
        {"wbkv", fourCC("wbkv"), blackmagicRawVariantTypeU32, 5600, 2000, 50000},
        {"wbtn", fourCC("wbtn"), blackmagicRawVariantTypeS16, 0, -50, 50},
        {"expo", fourCC("expo"), blackmagicRawVariantTypeFloat32, 0, -5, 5},
        {"fiso", fourCC("fiso"), blackmagicRawVariantTypeU32, 800, 100, 25600},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Variant value, low, high;
        variantInit(&value);
        variantInit(&low);
        variantInit(&high);
        // Starts as true so that the false expected below has to be written by the call.
        bool readOnly = true;
        ASSERT_EQ(attributes->GetFrameAttribute(c.id, &value), S_OK);
        EXPECT_EQ(value.vt, c.type);
        EXPECT_EQ(number(value), c.value);
        ASSERT_EQ(attributes->GetFrameAttributeRange(c.id, &low, &high, &readOnly), S_OK);
        EXPECT_EQ(number(low), c.min);
        EXPECT_EQ(number(high), c.max);
        EXPECT_FALSE(readOnly);
        variantClear(&value);
        variantClear(&low);
        variantClear(&high);
    }
    uint32_t count = 0;
    bool readOnly = true;
    // The list takes two calls: a null array gives the count, then an array of that many
    // initialised variants is filled.
    ASSERT_EQ(attributes->GetFrameAttributeList(fourCC("fiso"), nullptr, &count, &readOnly), S_OK);
    ASSERT_EQ(count, 9u);
    std::vector<Variant> list(count);
    for (Variant& v : list)
        variantInit(&v);
    ASSERT_EQ(attributes->GetFrameAttributeList(fourCC("fiso"), list.data(), &count, &readOnly), S_OK);
    EXPECT_EQ(number(list.front()), 100);
    EXPECT_EQ(number(list.back()), 25600);
    for (Variant& v : list)
        variantClear(&v);
    // The white balance has a range but no list. Any failure code is accepted.
    EXPECT_LT(attributes->GetFrameAttributeList(fourCC("wbkv"), nullptr, &count, &readOnly), 0); // no list

    // A clone is a copy: changing it leaves the frame's own values alone.
    Variant iso;
    variantInit(&iso);
    iso.vt = blackmagicRawVariantTypeU32;
    iso.uintVal = 1000; // not a choice
    EXPECT_EQ(attributes->SetFrameAttribute(fourCC("fiso"), &iso), E_INVALIDARG);
    iso.uintVal = 3200;
    EXPECT_EQ(attributes->SetFrameAttribute(fourCC("fiso"), &iso), S_OK);
    Ref<IBlackmagicRawFrameProcessingAttributes> fresh;
    ASSERT_EQ(kept.frame->CloneFrameProcessingAttributes(fresh.out()), S_OK);
    // The variant still holds 3200 from the write, so the 800 expected can only have come from the
    // new clone.
    ASSERT_EQ(fresh->GetFrameAttribute(fourCC("fiso"), &iso), S_OK);
    EXPECT_EQ(number(iso), 800);
    variantClear(&iso);
}
