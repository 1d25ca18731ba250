// Clip processing attributes: types, ranges, lists, checked writes, independent clones, shapes; tone curve defaults.
#include "tests/standin/support/sdkharness.h"

#include <QJsonArray>

using namespace sdktest;

namespace
{

// Turns a variant into a JSON value so that one comparison serves every type. A float is widened
// to double, so expected values must take the same route: double(0.3f) is not 0.3. Other types,
// the empty one among them, become null.
QJsonValue json(const Variant& v)
{
    switch (v.vt) {
    case blackmagicRawVariantTypeU16:
        return int(v.uiVal16);
    case blackmagicRawVariantTypeFloat32:
        return double(v.fltVal);
    case blackmagicRawVariantTypeString:
        return text(v.bstrVal);
    default:
        return QJsonValue::Null;
    }
}

// The fixture holds the codec and the last clip made, so the attributes a test works on keep both
// alive for its whole length. The helpers that read expect success, while those that write return
// the result, because many tests write values that must be refused.
class SdkAttributes : public SdkTest
{
protected:
    // Attributes of a clip made with these description changes, under these faults.
    Ref<IBlackmagicRawClipProcessingAttributes> attributes(const QJsonObject& changes = {},
                                                           const QByteArray& faults = {})
    {
        // The counter gives each clip of a test its own file name, so a second call does not write
        // over the file of the first.
        const QString path = makeClip(QString("clip%1.braw").arg(clips++), ClipRecipe{changes});
        // The faults are handed over when the codec is made, before the clip is opened.
        codecRef = codec(faults);
        clipRef = open(codecRef.get(), path);
        Ref<IBlackmagicRawClipProcessingAttributes> made;
        // Stays null if the clip did not open, so callers assert the result before using it.
        if (clipRef) {
            EXPECT_EQ(clipRef->CloneClipProcessingAttributes(made.out()), S_OK);
        }
        return made;
    }
    // The type is optional and is written from the variant itself. Float32 and Float64 can hold
    // the same number, so a test that cares about the type has to ask for it.
    QJsonValue get(IBlackmagicRawClipProcessingAttributes* a, uint32_t id, int32_t* type = nullptr)
    {
        LibVariant v;
        EXPECT_EQ(a->GetClipAttribute(id, &v), S_OK);
        if (type)
            *type = v->vt;
        return json(*v);
    }
    // Builds a UTF-16 string of the given length and returns the result unchecked, so that wrong
    // names and wrong attributes can be tried with it.
    HRESULT setString(IBlackmagicRawClipProcessingAttributes* a, uint32_t id, const QString& value)
    {
        LibVariant v;
        v->vt = blackmagicRawVariantTypeString;
        v->bstrVal =
            CFStringCreateWithCharacters(nullptr, reinterpret_cast<const UniChar*>(value.utf16()), value.size());
        return a->SetClipAttribute(id, &v);
    }
    // Passes the value on as it is, including NaN and numbers outside the range, which the
    // attributes have to deal with.
    HRESULT setFloat(IBlackmagicRawClipProcessingAttributes* a, uint32_t id, float value)
    {
        LibVariant v;
        v->vt = blackmagicRawVariantTypeFloat32;
        v->fltVal = value;
        return a->SetClipAttribute(id, &v);
    }
    // Asks for the count with a null array, then fetches that many entries. A failed second call
    // gives an empty array, which a comparison with the expected list then reports.
    QJsonArray list(IBlackmagicRawClipProcessingAttributes* a, uint32_t id)
    {
        uint32_t count = 0;
        EXPECT_EQ(a->GetClipAttributeList(id, nullptr, &count, nullptr), S_OK);
        std::vector<LibVariant> entries(count);
        QJsonArray values;
        // The count is tested first, because entries[0] does not exist in an empty vector. The
        // address is passed as the start of an array of variants, so LibVariant must add nothing
        // to the size of the one it holds.
        if (count == 0 || a->GetClipAttributeList(id, &entries[0], &count, nullptr) != S_OK)
            return values;
        for (uint32_t i = 0; i < count; ++i)
            values.append(json(*entries[i]));
        return values;
    }

    // Declared before the clip, so that it is released after it.
    Ref<IBlackmagicRaw> codecRef;
    Ref<IBlackmagicRawClip> clipRef;
    int clips = 0;
};

TEST_F(SdkAttributes, EveryAttributeHasItsTypeRecordedValueAndRange)
{
    // These four stand in the clip's description as defaults for its gamma. The clip's own curve
    // gives only contrast and video black level, so the others have to be found here.
    const QJsonObject video{{"saturation", 1.1}, {"midpoint", 0.45}, {"highlights", 0.95}, {"shadows", 1.05}};
    auto a = attributes({{"gamma", "Blackmagic Design Video"},
                         {"gamut", "Rec.709"},
                         {"lutMode", "Embedded"},
                         {"toneCurveDefaults", QJsonObject{{"Blackmagic Design Video", video}}},
                         {"generation", 4},
                         {"highlightRecovery", 1},
                         {"toneCurve", QJsonObject{{"contrast", 0.3}, {"videoBlackLevel", 1}}}});
    ASSERT_TRUE(a);
    const int32_t s = blackmagicRawVariantTypeString, u16 = blackmagicRawVariantTypeU16,
                  f32 = blackmagicRawVariantTypeFloat32;
    // A null min and max mean that the attribute has no range, as for the three strings.
    struct Case {
        const char* id;
        int32_t type;
        QJsonValue value;
        QJsonValue min, max;
    };
    // The contrast comes from the clip's curve, and tsat, tmid, thih and tsha from the
    // description's defaults. White and black level are in neither and come out as 1.
    const Case cases[] = {
        {"gama", s, "Blackmagic Design Video", QJsonValue::Null, QJsonValue::Null},
        {"gamt", s, "Rec.709", QJsonValue::Null, QJsonValue::Null},
        {"lutm", s, "Embedded", QJsonValue::Null, QJsonValue::Null},
        {"csgn", u16, 4, 1, 5},
        {"hlry", u16, 1, 0, 1},
        {"tcon", f32, double(0.3f), 0, 2},
        // Members the clip's curve lacks are the defaults for its gamma (here the description's own).
        {"tsat", f32, double(1.1f), 0, 2},
        {"tmid", f32, double(0.45f), 0, 1},
        {"thih", f32, double(0.95f), 0, 2},
        {"tsha", f32, double(1.05f), 0, 2},
        {"twit", f32, 1.0, 0, 2},
        {"tblk", f32, 1.0, 0, 2},
        {"tvbl", u16, 1, 0, 1},
    };
    for (const Case& c : cases) {
        // fourCC takes an array of five characters, which the pointer in the table no longer
        // shows. The cast is valid because each id is a literal of four letters and a terminator.
        const uint32_t id = fourCC(*reinterpret_cast<const char(*)[5]>(c.id));
        // Not a variant type used here, so the comparison fails if the type is never written.
        int32_t type = -1;
        EXPECT_EQ(get(a.get(), id, &type), c.value) << c.id;
        EXPECT_EQ(type, c.type) << c.id;
        LibVariant min, max;
        bool readOnly = true;
        ASSERT_EQ(a->GetClipAttributeRange(id, &min, &max, &readOnly), S_OK) << c.id;
        // An attribute without a range still answers S_OK, but with variants of type 0. Otherwise
        // both ends have the attribute's own type.
        EXPECT_EQ(min->vt, c.min.isNull() ? 0 : c.type) << c.id;
        EXPECT_EQ(json(*min), c.min) << c.id;
        EXPECT_EQ(json(*max), c.max) << c.id;
        EXPECT_FALSE(readOnly) << c.id;
    }
}

TEST_F(SdkAttributes, ListsAreTheClipsGammasGamutsAndLutModes)
{
    const QJsonArray gammas{"Blackmagic Design Film", "Blackmagic Design Video"};
    auto a = attributes({{"gammas", gammas}, {"gamuts", QJsonArray{"Rec.709"}}, {"lutMode", "Off"}});
    ASSERT_TRUE(a);
    EXPECT_EQ(list(a.get(), blackmagicRawClipProcessingAttributeGamma), gammas);
    EXPECT_EQ(list(a.get(), blackmagicRawClipProcessingAttributeGamut), QJsonArray{"Rec.709"});
    // The mode recorded in the clip, "Off", is not one of the three usual ones and is added after
    // them, so the current value is always found in the list.
    EXPECT_EQ(list(a.get(), blackmagicRawClipProcessingAttributeLUTMode),
              (QJsonArray{"Disabled", "Embedded", "Sidecar", "Off"}));
    uint32_t count = 7;
    // Contrast has a range but no list, and asking for one is an error, not a count of zero.
    EXPECT_EQ(a->GetClipAttributeList(blackmagicRawClipProcessingAttributeToneCurveContrast, nullptr, &count, nullptr),
              E_INVALIDARG);
    EXPECT_EQ(a->GetClipAttributeList(blackmagicRawClipProcessingAttributeGamma, nullptr, nullptr, nullptr), E_POINTER);
    // A short array takes only what fits.
    LibVariant one;
    // On the way in the count is the room in the array, on the way out the entries written. With
    // two gammas and room for one, the first is written and the count stays 1.
    count = 1;
    EXPECT_EQ(a->GetClipAttributeList(blackmagicRawClipProcessingAttributeGamma, &one, &count, nullptr), S_OK);
    EXPECT_EQ(count, 1u);
    EXPECT_EQ(json(*one), "Blackmagic Design Film");
}

TEST_F(SdkAttributes, WritesAreCheckedAgainstTypeAndList)
{
    auto a = attributes({{"gammas", QJsonArray{"Blackmagic Design Film", "Blackmagic Design Video"}}});
    ASSERT_TRUE(a);
    const uint32_t gamma = blackmagicRawClipProcessingAttributeGamma;
    struct Case {
        const char* value;
        HRESULT result;
    };
    // Names are compared exactly, case included. The Extended Video gamma is refused because this
    // clip doesn't list it, while the Custom gamma is accepted although the list lacks it.
    const Case cases[] = {{"Blackmagic Design Video", S_OK},
                          {"Blackmagic Design Extended Video", E_INVALIDARG},
                          {"blackmagic design film", E_INVALIDARG},
                          {"", E_INVALIDARG},
                          {"Blackmagic Design Custom", S_OK}};
    for (const Case& c : cases)
        EXPECT_EQ(setString(a.get(), gamma, c.value), c.result) << c.value;
    // The refused writes left nothing behind: the value is that of the last accepted one.
    EXPECT_EQ(get(a.get(), gamma), "Blackmagic Design Custom");

    // A number for a string attribute and a string for a numeric one are both refused, with no
    // attempt to convert.
    EXPECT_EQ(setFloat(a.get(), gamma, 1.0f), E_INVALIDARG);
    EXPECT_EQ(setString(a.get(), blackmagicRawClipProcessingAttributeToneCurveContrast, "1"), E_INVALIDARG);
    LibVariant wide;
    // The value 1 lies within the contrast's range, so only its type is wrong: a Float64 is not
    // narrowed to the Float32 the attribute has.
    wide->vt = blackmagicRawVariantTypeFloat64;
    wide->dblVal = 1;
    EXPECT_EQ(a->SetClipAttribute(blackmagicRawClipProcessingAttributeToneCurveContrast, &wide), E_INVALIDARG);
    // NaN has no nearer end to be moved to, so it is refused, unlike the numbers out of range
    // further down.
    EXPECT_EQ(setFloat(a.get(), blackmagicRawClipProcessingAttributeToneCurveContrast, NAN), E_INVALIDARG);
    // An id that names no attribute is refused like a wrong value.
    EXPECT_EQ(setString(a.get(), fourCC("what"), "x"), E_INVALIDARG);
    EXPECT_EQ(setString(a.get(), blackmagicRawClipProcessingAttributeLUTMode, "Disabled"), S_OK);
    EXPECT_EQ(setString(a.get(), blackmagicRawClipProcessingAttributeLUTMode, "Sometimes"), E_INVALIDARG);

    // Numbers outside the range are kept at its nearer end.
    const uint32_t contrast = blackmagicRawClipProcessingAttributeToneCurveContrast;
    // The write reports success although the value kept is another: 2.5 becomes 2 and -1 becomes
    // 0. A caller that needs the real value has to read it back.
    EXPECT_EQ(setFloat(a.get(), contrast, 2.5f), S_OK);
    EXPECT_EQ(get(a.get(), contrast), 2.0);
    EXPECT_EQ(setFloat(a.get(), contrast, -1.0f), S_OK);
    EXPECT_EQ(get(a.get(), contrast), 0.0);
    EXPECT_EQ(setFloat(a.get(), contrast, 0.1f), S_OK);
    EXPECT_EQ(get(a.get(), contrast), double(0.1f));

    // Only the first write is compared, the Video gamma from the table. The trace gives the
    // attribute as its four letters and the type as the number of the variant type, 7 for a
    // string.
    const std::vector<QJsonObject> writes = calls("ClipProcessingAttributes.SetClipAttribute");
    ASSERT_FALSE(writes.empty());
    EXPECT_EQ(writes[0].value("args").toObject(),
              (QJsonObject{{"attribute", "gama"}, {"type", 7}, {"value", "Blackmagic Design Video"}}));
}

TEST_F(SdkAttributes, ClonesAreIndependentCopies)
{
    auto first = attributes();
    ASSERT_TRUE(first);
    Ref<IBlackmagicRawClipProcessingAttributes> second;
    ASSERT_EQ(clipRef->CloneClipProcessingAttributes(second.out()), S_OK);
    const uint32_t saturation = blackmagicRawClipProcessingAttributeToneCurveSaturation;
    // Changed after the second clone was made and before the third, so neither an existing copy
    // nor the clip that new ones come from may follow it.
    ASSERT_EQ(setFloat(first.get(), saturation, 0.5f), S_OK);
    EXPECT_EQ(get(first.get(), saturation), 0.5);
    EXPECT_EQ(get(second.get(), saturation), 1.0);
    Ref<IBlackmagicRawClipProcessingAttributes> third;
    ASSERT_EQ(clipRef->CloneClipProcessingAttributes(third.out()), S_OK);
    EXPECT_EQ(get(third.get(), saturation), 1.0);
}

TEST_F(SdkAttributes, ShapesBendCountsRangesAndReadOnlyFlags)
{
    // The counts 129 and 0 replace the lengths of the real lists, and the range of tcon is
    // deliberately the wrong way round. gama has no range otherwise and is given one here.
    auto a = attributes({}, R"({"shapes": {"clipListCount": {"gama": 129, "gamt": 0},
        "clipReadOnly": ["hlry"], "clipRange": {"tcon": [1, -1], "gama": [0, 3]}}})");
    ASSERT_TRUE(a);
    uint32_t count = 0;
    EXPECT_EQ(a->GetClipAttributeList(blackmagicRawClipProcessingAttributeGamma, nullptr, &count, nullptr), S_OK);
    EXPECT_EQ(count, 129u);
    EXPECT_EQ(a->GetClipAttributeList(blackmagicRawClipProcessingAttributeGamut, nullptr, &count, nullptr), S_OK);
    EXPECT_EQ(count, 0u);

    bool readOnly = false;
    // The two ends may be null when only the flag is wanted.
    ASSERT_EQ(
        a->GetClipAttributeRange(blackmagicRawClipProcessingAttributeHighlightRecovery, nullptr, nullptr, &readOnly),
        S_OK);
    EXPECT_TRUE(readOnly);
    LibVariant min, max;
    ASSERT_EQ(a->GetClipAttributeRange(blackmagicRawClipProcessingAttributeToneCurveContrast, &min, &max, &readOnly),
              S_OK);
    EXPECT_FALSE(readOnly);
    // The ends come back as given, 1 and -1, without being sorted.
    EXPECT_EQ(json(*min), 1.0);
    EXPECT_EQ(json(*max), -1.0);
    LibVariant gmin, gmax;
    ASSERT_EQ(a->GetClipAttributeRange(blackmagicRawClipProcessingAttributeGamma, &gmin, &gmax, nullptr), S_OK);
    // A range forced on a string attribute can't have the attribute's type, so its ends are
    // Float64.
    EXPECT_EQ(gmin->vt, blackmagicRawVariantTypeFloat64);
    EXPECT_EQ(gmax->dblVal, 3.0);
}

TEST_F(SdkAttributes, DescriptionOverridesTheTable)
{
    // The description can change single properties of an attribute: whether it can be written, its
    // type, its ends, or whether it has a range at all. Type 9 is read back below as Float64.
    auto a = attributes({{"attributes", QJsonObject{{"hlry", QJsonObject{{"readOnly", true}}},
                                                    {"tcon", QJsonObject{{"type", 9}, {"min", -1}, {"max", 1}}},
                                                    {"tmid", QJsonObject{{"range", false}}}}}});
    ASSERT_TRUE(a);
    LibVariant one;
    one->vt = blackmagicRawVariantTypeU16;
    one->uiVal16 = 1;
    // The type and the value are both right for this attribute, so the refusal comes from the
    // read-only flag alone, and has its own code.
    EXPECT_EQ(a->SetClipAttribute(blackmagicRawClipProcessingAttributeHighlightRecovery, &one), E_ACCESSDENIED);
    LibVariant wide;
    wide->vt = blackmagicRawVariantTypeFloat64;
    // This lies inside the new range of -1 to 1. Under the usual 0 to 2 it would have been moved
    // to 0, so reading back -0.75 proves that the override holds for writes too.
    wide->dblVal = -0.75;
    EXPECT_EQ(a->SetClipAttribute(blackmagicRawClipProcessingAttributeToneCurveContrast, &wide), S_OK);
    LibVariant back, min, max;
    ASSERT_EQ(a->GetClipAttribute(blackmagicRawClipProcessingAttributeToneCurveContrast, &back), S_OK);
    EXPECT_EQ(back->vt, blackmagicRawVariantTypeFloat64);
    EXPECT_EQ(back->dblVal, -0.75);
    // With its range taken away, a numeric attribute answers as the strings do: S_OK and two empty
    // variants.
    ASSERT_EQ(a->GetClipAttributeRange(blackmagicRawClipProcessingAttributeToneCurveMidpoint, &min, &max, nullptr),
              S_OK);
    EXPECT_EQ(min->vt, blackmagicRawVariantTypeEmpty);
    EXPECT_EQ(max->vt, blackmagicRawVariantTypeEmpty);
}

TEST_F(SdkAttributes, OverridesBeyondTheirTypeAreHeldAtItsEnds)
{
    // Type 3 is the unsigned 16-bit type, with ends of 0 and 65535. Converting a double outside
    // them straight to that type is undefined in C++, so the values have to be limited first.
    auto a = attributes({{"attributes", QJsonObject{{"tcon", QJsonObject{{"type", 3}, {"min", -1e30}, {"max", 1e30}}},
                                                    {"csgn", QJsonObject{{"list", QJsonArray{-1, 1e30, 2}}}}}}});
    ASSERT_TRUE(a);
    LibVariant min, max;
    ASSERT_EQ(a->GetClipAttributeRange(blackmagicRawClipProcessingAttributeToneCurveContrast, &min, &max, nullptr),
              S_OK);
    EXPECT_EQ(json(*min), 0);
    EXPECT_EQ(json(*max), 65535);
    // The entries are limited one by one, with order and number kept: -1 becomes 0, 1e30 becomes
    // 65535, and 2 stays.
    EXPECT_EQ(list(a.get(), blackmagicRawClipProcessingAttributeColorScienceGen), (QJsonArray{0, 65535, 2}));
}

TEST_F(SdkAttributes, ToneCurveDefaultsFollowCameraGammaGenerationAndTheClip)
{
    // These defaults belong to the clip's camera, "Test Camera", and to one gamma. They name two
    // members, so the rest must come from the built-in curve.
    const QJsonObject clipDefaults{
        {"Blackmagic Design Film", QJsonObject{{"contrast", 0.125}, {"videoBlackLevel", 1}}}};
    auto a = attributes({{"camera", "Test Camera"}, {"toneCurveDefaults", clipDefaults}});
    ASSERT_TRUE(a);
    Ref<IBlackmagicRawToneCurve> curve;
    // The tone curve interface is asked of the codec and not of the clip, yet its answers take in
    // the defaults of the clip opened from it.
    ASSERT_EQ(codecRef->QueryInterface(IID_IBlackmagicRawToneCurve, curve.outVoid()), S_OK);
    struct Case {
        const char* camera;
        const char* gamma;
        uint16_t generation;
        std::vector<float> values; // contrast, saturation, midpoint, highlights, shadows, black, white, video black
    };
    // Generation 5 moves the Film midpoint from 0.41 to 0.38. An unknown gamma gets the same
    // values as Film, and the Studio Camera 4K differs by its video black level. For "Test Camera"
    // the clip's contrast of 0.125 and video black level of 1 replace the built-in ones with Film,
    // but not with Video, for which the clip has no entry.
    const Case cases[] = {
        {"Other Camera", "Blackmagic Design Film", 4, {0, 1, 0.41f, 1, 1, 1, 1, 0}},
        {"Other Camera", "Blackmagic Design Film", 5, {0, 1, 0.38f, 1, 1, 1, 1, 0}},
        {"Other Camera", "Blackmagic Design Video", 4, {0.5f, 1.2f, 0.41f, 0.8f, 1.2f, 1, 1, 0}},
        {"Other Camera", "Blackmagic Design Extended Video", 4, {0.25f, 1.1f, 0.41f, 0.9f, 1.1f, 1, 1, 0}},
        {"Other Camera", "Something Else", 4, {0, 1, 0.41f, 1, 1, 1, 1, 0}},
        {"Studio Camera 4K", "Blackmagic Design Film", 4, {0, 1, 0.41f, 1, 1, 1, 1, 1}},
        {"Test Camera", "Blackmagic Design Film", 4, {0.125f, 1, 0.41f, 1, 1, 1, 1, 1}},
        {"Test Camera", "Blackmagic Design Video", 4, {0.5f, 1.2f, 0.41f, 0.8f, 1.2f, 1, 1, 0}},
    };
    for (const Case& c : cases) {
        CfString camera(c.camera), gamma(c.gamma);
        float v[7] = {};
        // The level is 0 or 1 in every row, so 99 would show that it was not written.
        uint16_t videoBlack = 99;
        ASSERT_EQ(curve->GetToneCurve(camera.get(), gamma.get(), c.generation, &v[0], &v[1], &v[2], &v[3], &v[4], &v[5],
                                      &v[6], &videoBlack),
                  S_OK);
        std::vector<float> got(v, v + 7);
        // The level is appended as a float, which holds it exactly, so one comparison covers all
        // eight members in the order of the parameters.
        got.push_back(videoBlack);
        EXPECT_EQ(got, c.values) << c.camera << " / " << c.gamma << " / " << c.generation;
    }
}

} // namespace
