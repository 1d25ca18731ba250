// Faults on demand: result codes, the attribute, iid, after and times filters, and untouched out-parameters.
#include "tests/standin/support/sdkharness.h"

using namespace sdktest;

namespace
{

// The fixture turns a fault description into the sequence of results it causes, so filters that
// count calls can be tested as plain tables.
class SdkFaults : public SdkTest
{
protected:
    // The results of n GetWidth calls on a fresh clip under the given faults.
    std::vector<HRESULT> widthResults(const QByteArray& faults, int n)
    {
        // The running number gives each call its own file name, so several cases in one test do
        // not write over each other's clips.
        const QString path = makeClip(QString("clip%1.braw").arg(clips++));
        Ref<IBlackmagicRaw> codec = this->codec(faults);
        Ref<IBlackmagicRawClip> clip = open(codec.get(), path);
        std::vector<HRESULT> results;
        // If the clip did not open, the loop is skipped and the empty list fails the caller's
        // comparison, instead of a null clip being used.
        for (int i = 0; clip && i < n; ++i) {
            // 77 is a marker that differs from the clip's real width of 32, so a written value and
            // an untouched one can be told apart.
            uint32_t width = 77;
            results.push_back(clip->GetWidth(&width));
            // A failing call writes nothing into its out-parameters.
            EXPECT_EQ(width, results.back() < 0 ? 77u : 32u);
        }
        return results;
    }
    int clips = 0;
};

TEST_F(SdkFaults, CodesAndCountingFilters)
{
    const HRESULT f = E_FAIL;
    struct Case {
        const char* faults;
        std::vector<HRESULT> results;
    };
    // Codes may be signed, unsigned or hex text: -2147483640 is 0x80000008, and 2147483652 is
    // 0x80000004 once held in 32 bits. Unreadable code text still fails the call with E_FAIL,
    // while unreadable JSON causes no fault. With "after" 1 and "times" 2, call 1 passes, calls 2
    // and 3 fail, and call 4 passes. In a list, the second entry acts once the first is used up.
    const Case cases[] = {
        {R"({"Clip.GetWidth": -2147483640})", {f, f, f}},
        {R"({"Clip.GetWidth": 2147483652})", {E_NOINTERFACE, E_NOINTERFACE}},
        {R"({"Clip.GetWidth": "0x80000003"})", {E_INVALIDARG}},
        {R"({"Clip.GetWidth": {"result": "0x80000005", "after": 2}})", {S_OK, S_OK, E_POINTER, E_POINTER}},
        {R"({"Clip.GetWidth": {"result": -1, "times": 1}})", {-1, S_OK, S_OK}},
        {R"({"Clip.GetWidth": {"result": -1, "after": 1, "times": 2}})", {S_OK, -1, -1, S_OK}},
        {R"({"Clip.GetWidth": "not a code"})", {f}},
        {R"({"Clip.GetWidth": [{"result": -1, "times": 1}, {"result": -2, "times": 1}]})", {-1, -2, S_OK}},
        {R"({"Clip.GetHeight": -1})", {S_OK, S_OK}},
        {R"(not json)", {S_OK}},
    };
    // The length of the expected list also sets how many calls are made, so lengthening a row
    // tests more calls.
    for (const Case& c : cases)
        EXPECT_EQ(widthResults(c.faults, int(c.results.size())), c.results) << c.faults;
}

TEST_F(SdkFaults, AttributeFilterFailsOnlyCallsAboutThatAttribute)
{
    const QString path = makeClip("a.braw");
    Ref<IBlackmagicRaw> codec = this->codec(R"({"ClipProcessingAttributes.GetClipAttribute":
        {"result": "0x80000008", "attribute": "gamt"}})");
    Ref<IBlackmagicRawClip> clip = open(codec.get(), path);
    Ref<IBlackmagicRawClipProcessingAttributes> attributes;
    ASSERT_EQ(clip->CloneClipProcessingAttributes(attributes.out()), S_OK);
    LibVariant gamma, gamut;
    EXPECT_EQ(attributes->GetClipAttribute(blackmagicRawClipProcessingAttributeGamma, &gamma), S_OK);
    EXPECT_EQ(attributes->GetClipAttribute(blackmagicRawClipProcessingAttributeGamut, &gamut), E_FAIL);
    // The failed read leaves the variant empty, so there is no value for a caller to mistake for a
    // gamut.
    EXPECT_EQ(gamut->vt, blackmagicRawVariantTypeEmpty);
    const std::vector<QJsonObject> lines = calls("ClipProcessingAttributes.GetClipAttribute");
    // Injected failures are logged like real calls, with the attribute asked for and the code
    // returned, so both reads appear here.
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[1].value("args").toObject().value("attribute").toString(), "gamt");
    EXPECT_EQ(lines[1].value("result").toInt(), int(E_FAIL));
}

TEST_F(SdkFaults, IidFilterFailsOnlyQueriesForThatInterface)
{
    const QString path = makeClip("a.braw", ClipRecipe{{}, true, 4, 3});
    Ref<IBlackmagicRaw> codec = this->codec(R"({"Clip.QueryInterface": {"result": -5, "iid": "ClipAudio"}})");
    Ref<IBlackmagicRawClip> clip = open(codec.get(), path);
    void* audio = reinterpret_cast<void*>(1);
    EXPECT_EQ(clip->QueryInterface(IID_IBlackmagicRawClipAudio, &audio), -5);
    // The marker pointer survives, since an injected failure of QueryInterface does not clear the
    // out-parameter to null.
    EXPECT_EQ(audio, reinterpret_cast<void*>(1));
    Ref<IBlackmagicRawClipGyroscopeMotion> motion;
    EXPECT_EQ(clip->QueryInterface(IID_IBlackmagicRawClipGyroscopeMotion, motion.outVoid()), S_OK);
}

// Each factory reads the environment afresh, so counters start again.
TEST_F(SdkFaults, EachFactoryStartsTheCountersAgain)
{
    // The fault is used up after one call. If the count carried over between factories, the first
    // CreateCodec of round two would return S_OK instead of -1.
    const QByteArray faults = R"({"Factory.CreateCodec": {"result": -1, "times": 1}})";
    for (int round = 0; round < 2; ++round) {
        Ref<IBlackmagicRawFactory> factory = this->factory(faults);
        Ref<IBlackmagicRaw> codec;
        EXPECT_EQ(factory->CreateCodec(codec.out()), -1);
        EXPECT_FALSE(codec);
        EXPECT_EQ(factory->CreateCodec(codec.out()), S_OK);
    }
}

} // namespace
