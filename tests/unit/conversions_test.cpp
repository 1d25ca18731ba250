// Result checking, Variant to JSON, CoreFoundation strings and numeric Variant conversion.
#include "session/conversions.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <stdexcept>
#include <string>

namespace
{

// The slot is filled by its raw 64 bits, so a test can put junk above the tagged width or use a
// tag that has no member of its own.
Variant variantOf(BlackmagicRawVariantType type, uint64_t bits)
{
    Variant value;
    value.vt = type;
    value.bits = bits;
    return value;
}

Variant doubleVariant(double number)
{
    // The members share the slot's storage, so the double shows up in bits as its IEEE pattern;
    // the conversion cases compare it that way.
    Variant value = variantOf(blackmagicRawVariantTypeFloat64, 0);
    value.dblVal = number;
    return value;
}

Variant floatVariant(float number)
{
    // A float fills only half of the slot; the 0 written first gives the other half a known value.
    Variant value = variantOf(blackmagicRawVariantTypeFloat32, 0);
    value.fltVal = number;
    return value;
}

// Returns the message of the std::runtime_error thrown by require, or a text that no case expects
// when nothing is thrown. An exception of another type is not caught here and fails the test.
std::string failureOf(HRESULT result, const char* label)
{
    try {
        require(result, label);
    } catch (const std::runtime_error& error) {
        return error.what();
    }
    return "(no failure)";
}

} // namespace

TEST(Require, PassesZeroAndPositiveResults)
{
    // Only the sign decides: 1 and the largest positive code pass as well, so a comparison with
    // S_OK alone would be too strict.
    for (HRESULT result : {HRESULT(0), HRESULT(1), std::numeric_limits<HRESULT>::max()})
        EXPECT_NO_THROW(require(result, "Width")) << result;
}

TEST(Require, NamesTheStepAndTheCodeInEightLowercaseDigits)
{
    // The code is printed as the unsigned 32-bit pattern of the result: -1 reads 0xffffffff, the
    // smallest value 0x80000000. The label is copied as it stands, its non-ASCII letters included.
    const struct {
        HRESULT result;
        const char* label;
        const char* message;
    } cases[] = {
        {-1, "Width", "Width (0xffffffff)"},
        {E_NOINTERFACE, "Open BRAW", "Open BRAW (0x80000004)"},
        {E_FAIL, "Set RAW clip attribute", "Set RAW clip attribute (0x80000008)"},
        {std::numeric_limits<HRESULT>::min(), "FPS", "FPS (0x80000000)"},
        {HRESULT(0x8000000A), "Größe", "Größe (0x8000000a)"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(failureOf(c.result, c.label), c.message);
}

TEST(JsonValue, ConvertsEachTagAsTheSdkStoresIt)
{
    // In 16 bits -5 is 0xFFFB, and the rest of the slot is 0: read without its sign it would give
    // 65531.
    Variant s16 = variantOf(blackmagicRawVariantTypeS16, 0);
    s16.iVal = -5;
    Variant s32 = variantOf(blackmagicRawVariantTypeS32, 0);
    s32.intVal = -2000000000;
    // 4000000000 does not fit an int, so it is expected as a double. Floats are widened exactly,
    // not rounded to their short decimal form: 23.976f becomes 23.97599983215332. Empty, array and
    // unknown tags give JSON null, whatever the bits hold.
    const struct {
        Variant value;
        QJsonValue expected;
    } cases[] = {
        {variantOf(blackmagicRawVariantTypeU8, 0xFF), QJsonValue(255)},
        {s16, QJsonValue(-5)},
        {variantOf(blackmagicRawVariantTypeU16, 0xFFFF), QJsonValue(65535)},
        {s32, QJsonValue(-2000000000)},
        {variantOf(blackmagicRawVariantTypeU32, 4000000000u), QJsonValue(4000000000.0)},
        {floatVariant(23.976f), QJsonValue(23.97599983215332)},
        {floatVariant(0.1f), QJsonValue(0.10000000149011612)},
        {doubleVariant(-0.25), QJsonValue(-0.25)},
        {variantOf(blackmagicRawVariantTypeEmpty, 7), QJsonValue()},
        {variantOf(blackmagicRawVariantTypeSafeArray, 0), QJsonValue()},
        {variantOf(BlackmagicRawVariantType(42), 1), QJsonValue()},
    };
    for (const auto& c : cases)
        EXPECT_EQ(jsonValue(c.value), c.expected) << "tag " << c.value.vt;
}

TEST(JsonValue, ReadsOnlyTheTaggedPartOfTheSlot)
{
    // Bytes above the tagged width are not the value's: a u8 of 0x01 with junk above stays 1.
    EXPECT_EQ(jsonValue(variantOf(blackmagicRawVariantTypeU8, 0xABCDEF01)), QJsonValue(1));
    // Only the low 16 bits, 0x0002, belong to the value.
    EXPECT_EQ(jsonValue(variantOf(blackmagicRawVariantTypeU16, 0xFFFF0002)), QJsonValue(2));
}

TEST(JsonValue, StringTagGivesTheTextAndNullGivesAnEmptyString)
{
    const Str name(QStringLiteral("Blackmagic Design Film"));
    Variant value = variantOf(blackmagicRawVariantTypeString, 0);
    // The Variant only borrows the string: name still owns the one reference and releases it.
    value.bstrVal = name.get();
    EXPECT_EQ(jsonValue(value), QJsonValue(QStringLiteral("Blackmagic Design Film")));
    // Still 1, so jsonValue has neither kept a reference nor released the caller's.
    EXPECT_EQ(CFGetRetainCount(name.get()), 1);

    value.bstrVal = nullptr;
    // A null pointer under the string tag gives a JSON string, not JSON null, which is what an
    // empty Variant gives.
    EXPECT_EQ(jsonValue(value), QJsonValue(QString()));
    EXPECT_EQ(jsonValue(value).toString(), QString(""));
}

TEST(Text, CopiesEveryUtf16UnitUnchanged)
{
    EXPECT_TRUE(text(nullptr).isNull());
    const QString cases[] = {
        QString(""), QStringLiteral("URSA Mini Pro 12K"),
        QString::fromUtf16(u"caf\u00e9 \U0001F3A5"), // a surrogate pair
        QString::fromUtf16(u"a\0b", 3),              // an embedded NUL
    };
    for (const QString& original : cases) {
        const Str string(original);
        const QString copy = text(string.get());
        EXPECT_EQ(copy, original);
        EXPECT_EQ(copy.size(), original.size());
        // QString's == takes a null and an empty string as equal, so this check is what tells the
        // copy of "" from the result for a null pointer.
        EXPECT_FALSE(copy.isNull());
    }
}

TEST(VariantChangeType, ConvertsNumbersToTheRequestedTag)
{
    // Fractions are cut towards zero, so 2.9 gives 2 and -2.9 gives -2. Narrow integers keep low
    // bits instead of going to the nearer end: 70000 as S16 is stored as 4464. A U8 request still
    // stores 300, so it is not cut to eight bits. A negative number becomes 0 as U32.
    const struct {
        Variant source;
        BlackmagicRawVariantType type;
        uint64_t bits;
    } cases[] = {
        {doubleVariant(2.9), blackmagicRawVariantTypeS32, 2},
        {doubleVariant(-2.9), blackmagicRawVariantTypeS32, 0xFFFFFFFEu},
        {doubleVariant(-1.5), blackmagicRawVariantTypeU16, 0xFFFF},
        {doubleVariant(70000), blackmagicRawVariantTypeS16, 70000 & 0xFFFF},
        {doubleVariant(300.7), blackmagicRawVariantTypeU8, 300},
        {doubleVariant(-3), blackmagicRawVariantTypeU32, 0},
        {doubleVariant(4000000000.9), blackmagicRawVariantTypeU32, 4000000000u},
        // Beyond the destination's range the nearer end is stored, NaN gives 0.
        {doubleVariant(1e12), blackmagicRawVariantTypeS32, 0x7FFFFFFF},
        {doubleVariant(-1e12), blackmagicRawVariantTypeS32, 0x80000000u},
        {doubleVariant(1e12), blackmagicRawVariantTypeU32, 0xFFFFFFFFu},
        {doubleVariant(std::nan("")), blackmagicRawVariantTypeS32, 0},
        {variantOf(blackmagicRawVariantTypeU32, 4000000000u), blackmagicRawVariantTypeFloat64, 0x41EDCD6500000000u},
        {variantOf(blackmagicRawVariantTypeEmpty, 0), blackmagicRawVariantTypeFloat64, 0},
    };
    for (const auto& c : cases) {
        // All bits are set beforehand, so a conversion that wrote only the tagged width would
        // leave ones above it and fail the comparison of bits.
        Variant destination = variantOf(blackmagicRawVariantTypeU8, 0xFFFFFFFFFFFFFFFFu);
        EXPECT_EQ(VariantChangeType(&destination, &c.source, c.type, 0), S_OK);
        EXPECT_EQ(destination.vt, c.type);
        EXPECT_EQ(destination.bits, c.bits) << "tag " << c.source.vt << " to " << c.type;
    }
}

TEST(VariantChangeType, RoundsToFloatAndWidensExactly)
{
    Variant value = doubleVariant(0.1);
    // Source and destination are the same object, so the number must be read before the tag or the
    // slot is overwritten.
    ASSERT_EQ(VariantChangeType(&value, &value, blackmagicRawVariantTypeFloat32, 0), S_OK);
    EXPECT_EQ(value.vt, blackmagicRawVariantTypeFloat32);
    EXPECT_EQ(value.fltVal, 0.1f);
    EXPECT_EQ(value.bits >> 32, 0u);

    ASSERT_EQ(VariantChangeType(&value, &value, blackmagicRawVariantTypeFloat64, 0), S_OK);
    // Widening brings back the float's exact value, not the 0.1 that was lost in the first step.
    EXPECT_EQ(value.dblVal, double(0.1f));
}

TEST(VariantChangeType, NonNumericSourceCountsAsZero)
{
    // The text looks like a number on purpose: it is not parsed, and the conversion still succeeds
    // with 0.
    const Str name(QStringLiteral("12"));
    Variant source = variantOf(blackmagicRawVariantTypeString, 0);
    source.bstrVal = name.get();
    Variant destination = variantOf(blackmagicRawVariantTypeEmpty, 0);
    ASSERT_EQ(VariantChangeType(&destination, &source, blackmagicRawVariantTypeS32, 0), S_OK);
    EXPECT_EQ(destination.vt, blackmagicRawVariantTypeS32);
    EXPECT_EQ(destination.intVal, 0);
}

TEST(VariantChangeType, RefusesNonNumericTagsAndLeavesTheDestination)
{
    const BlackmagicRawVariantType types[] = {blackmagicRawVariantTypeString, blackmagicRawVariantTypeSafeArray,
                                              blackmagicRawVariantTypeEmpty, 10, -1};
    for (BlackmagicRawVariantType type : types) {
        // Converting in place shows that the refusal comes before any write. Empty is refused as a
        // target, although it is accepted as a source and counts as 0.
        Variant value = doubleVariant(2.5);
        EXPECT_EQ(VariantChangeType(&value, &value, type, 0), E_INVALIDARG);
        EXPECT_EQ(value.vt, blackmagicRawVariantTypeFloat64);
        EXPECT_EQ(value.dblVal, 2.5);
    }
}

TEST(Str, ReleasesItsReferenceExactlyOnce)
{
    const CFStringRef shared = CFStringCreateWithCharacters(kCFAllocatorDefault, nullptr, 0);
    ASSERT_NE(shared, nullptr);
    {
        // Str takes over the reference it is given without adding one, hence the extra CFRetain:
        // one reference for the test, one for the owner.
        Str first(CFStringRef(CFRetain(shared)));
        EXPECT_EQ(CFGetRetainCount(shared), 2);
        Str second(std::move(first));
        EXPECT_EQ(first.get(), nullptr);
        Str third;
        third = std::move(second);
        EXPECT_EQ(CFGetRetainCount(shared), 2);
    }
    // Only third still held the reference when the block ended; the two moved-from owners were
    // null and released nothing.
    EXPECT_EQ(CFGetRetainCount(shared), 1);
    CFRelease(shared);
}

TEST(Str, OutReleasesWhatItHeldBeforeTheSlotIsFilled)
{
    const CFStringRef held = CFStringCreateWithCharacters(kCFAllocatorDefault, nullptr, 0);
    // The test's own reference keeps the string alive after out() has released the owner's, so
    // that its count can still be read.
    CFRetain(held);
    Str owner(held);
    CFStringRef* slot = owner.out();
    EXPECT_EQ(CFGetRetainCount(held), 1);
    // The slot is cleared as well as released; otherwise the owner's destructor would release the
    // same reference again.
    EXPECT_EQ(*slot, nullptr);
    CFRelease(held);
}
