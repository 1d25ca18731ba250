// The clip description and the clip-level look end to end: which attributes are written, in which order.
#include "tests/support/replies.h"
#include "tests/support/session_support.h"
#include "tests/support/trace.h"

#include <gtest/gtest.h>

#include <string>

namespace
{

// Runs the program's description mode on one kind of generated clip after another and compares the
// attribute writes in the SDK trace, in order, with the expected list. Settings go in either as a
// plain mode name or packed from JSON; a mode can switch gamma and LUT, and a curve change then
// switches to the custom gamma and writes eight curve values built on a starting curve. Later
// tests cover bounding, conversion to the attribute's type, and failing SDK calls. The reply is
// checked separately, because it keeps the recorded gamma while outputGamma follows the writes.
const char kFilm[] = "Blackmagic Design Film";
const char kVideo[] = "Blackmagic Design Video";
const char kCustom[] = "Blackmagic Design Custom";

// The SDK defaults these clips give for the Film gamma.
const QJsonObject kFilmCurve{{"contrast", 0}, {"saturation", 1}, {"midpoint", 0.41}, {"highlights", 1},
                             {"shadows", 1},  {"whiteLevel", 1}, {"blackLevel", 1},  {"videoBlackLevel", 0}};
// Distinct values everywhere, so that a value written to the wrong attribute shows.
const QJsonObject kVideoCurve{{"contrast", 0.25}, {"saturation", 1.1}, {"midpoint", 0.45},  {"highlights", 0.95},
                              {"shadows", 1.05},  {"whiteLevel", 0.9}, {"blackLevel", 1.1}, {"videoBlackLevel", 1}};

// Shares one clip description among the tests. Its gamma list leaves out one gamma on purpose, and
// its Film and Video defaults differ, so a curve built on the wrong gamma gives other numbers.
class SessionLook : public ::testing::Test
{
protected:
    // Must stay declared before the clip, whose initializer already uses it; members are
    // initialized in order of declaration.
    TestDir dir;
    // Recorded in Film with LUT mode "Off"; Film, Video and Custom allowed, Extended Video not.
    QString clip = describedClip(dir, {{"gamma", kFilm},
                                       {"lutMode", "Off"},
                                       {"gammas", QJsonArray{kFilm, kVideo, kCustom}},
                                       {"toneCurveDefaults", QJsonObject{{kFilm, kFilmCurve}, {kVideo, kVideoCurve}}}});

    // The settings text is passed on unchanged, so a test can give a bare mode name or packed
    // settings.
    TracedRun probe(const QString& settings, const ChildEnv& env = {})
    {
        return runTraced(dir, {"--probe", clip, settings}, env);
    }
};

// The writes a custom curve makes on the Film defaults, after the gamma switch, for these settings changes.
Writes filmCurveWrites(double contrast, double saturation, double shadows)
{
    // The gamma switch comes first and the eight curve values follow in a fixed order. All eight
    // are written even when the settings change just one, so the untouched ones must carry the
    // Film defaults.
    return {{"gama", kCustom}, {"tcon", contrast}, {"tsat", saturation}, {"tmid", 0.41}, {"thih", 1},
            {"tsha", shadows}, {"twit", 1},        {"tblk", 1},          {"tvbl", 0}};
}

} // namespace

TEST_F(SessionLook, CameraModeWithoutSettingsWritesNothing)
{
    const TracedRun r = probe("camera");
    // writesProblem gives an empty text when the writes match, so a mismatch shows its explanation
    // in the test output.
    EXPECT_EQ(writesProblem(attributeWrites(r.trace), {}), "");
    EXPECT_EQ(r.reply.value("gamma"), QJsonValue(kFilm)) << r.run.out.toStdString();
    EXPECT_EQ(r.reply.value("outputGamma"), QJsonValue(kFilm));
    EXPECT_EQ(r.reply.value("lutMode"), QJsonValue("Off"));
}

TEST_F(SessionLook, StandardModeWritesGammaAndLutWhileInfoKeepsTheRecordedValues)
{
    const TracedRun r = probe("video");
    // Both writes are expected in this order, the gamma before the LUT mode.
    EXPECT_EQ(writesProblem(attributeWrites(r.trace), {{"gama", kVideo}, {"lutm", "Disabled"}}), "");
    EXPECT_EQ(r.reply.value("gamma"), QJsonValue(kFilm)) << r.run.out.toStdString();
    EXPECT_EQ(r.reply.value("lutMode"), QJsonValue("Off"));
    EXPECT_EQ(r.reply.value("outputGamma"), QJsonValue(kVideo));
}

TEST_F(SessionLook, UnlistedGammaFailsBeforeAnyWrite)
{
    // The packed settings name no mode and still fail, so leaving the mode out does not mean
    // keeping the clip's own gamma. The curve tests therefore say "camera" explicitly.
    for (const QString& settings : {QString("extended"), packedSettings({{"saturation", 50}})}) {
        const TracedRun r = probe(settings);
        EXPECT_EQ(r.run.out, errorLine("Requested RAW gamma is not supported by this clip")) << settings.toStdString();
        EXPECT_EQ(writesProblem(attributeWrites(r.trace), {}), "");
        EXPECT_EQ(unreleasedObjects(r.trace), QStringList());
    }
}

TEST_F(SessionLook, RecoveryIsOnOnlyForTheValueTrue)
{
    // Having the key is enough to cause a write; its value decides only between 1 and 0. The
    // number 1 and the text "true" are not the JSON value true, so they write 0.
    const struct {
        QJsonValue recovery;
        int written;
    } cases[] = {{true, 1}, {false, 0}, {1, 0}, {"true", 0}};
    for (const auto& c : cases) {
        const TracedRun r = probe(packedSettings({{"mode", "camera"}, {"recovery", c.recovery}}));
        EXPECT_EQ(writesProblem(attributeWrites(r.trace), {{"hlry", c.written}}), "");
    }
}

TEST_F(SessionLook, NeutralCurveSettingsApplyNoCurve)
{
    // Saturation 100 is the neutral setting. The contrast is text, not a number, and is treated as
    // not set: as the number 20 it would have added 0.1 and brought in the custom curve.
    const TracedRun r = probe(packedSettings({{"mode", "camera"}, {"saturation", 100}, {"contrast", "20"}}));
    EXPECT_EQ(writesProblem(attributeWrites(r.trace), {}), "");
    // The defaults are not even requested, so neutral settings also work where the tone curve
    // interface would fail.
    EXPECT_TRUE(callsNamed(r.trace, "ToneCurve.").isEmpty());
}

TEST_F(SessionLook, CurveChangesAreAppliedOnTheSdkDefaults)
{
    // Contrast is added as a 200th of the setting, so 20 gives 0 + 0.1. Saturation multiplies as a
    // percentage, so 50 gives 1 * 0.5. Shadows are added as a hundredth, so -50 gives 1 - 0.5.
    const struct {
        QJsonObject settings;
        Writes writes;
    } cases[] = {
        {{{"mode", "camera"}, {"saturation", 50}}, filmCurveWrites(0, 0.5, 1)},
        {{{"mode", "camera"}, {"contrast", 20}}, filmCurveWrites(0.1, 1, 1)},
        {{{"mode", "camera"}, {"shadows", -50}}, filmCurveWrites(0, 1, 0.5)},
    };
    for (const auto& c : cases) {
        const TracedRun r = probe(packedSettings(c.settings));
        EXPECT_EQ(writesProblem(attributeWrites(r.trace), c.writes), "") << compactJson(c.settings).toStdString();
        // The defaults are asked for the clip's camera, its current gamma and generation.
        const QJsonObject asked = callsNamed(r.trace, "ToneCurve.GetToneCurve").value(0).value("args").toObject();
        // Film is expected although the clip ends in the custom gamma: the curve starts from the
        // look in force before that switch.
        EXPECT_EQ(asked.value("gamma"), QJsonValue(kFilm));
        EXPECT_EQ(asked.value("camera"), QJsonValue("Stand-in Cinema Camera 6K"));
        EXPECT_EQ(asked.value("generation"), QJsonValue(5));
        EXPECT_EQ(r.reply.value("outputGamma"), QJsonValue(kCustom)) << r.run.out.toStdString();
    }
}

TEST_F(SessionLook, StandardModeThenCurveBuildsOnTheNewGammasDefaults)
{
    // On the Video defaults, whites 20 gives 0.9 + 0.2 = 1.1, blacks -5 gives 1.1 - 0.05 = 1.05
    // and highlights 10 gives 0.95 + 0.1 = 1.05. The other five values pass through unchanged. The
    // gamma is written twice, first for the mode and then for the curve.
    const TracedRun r = probe(packedSettings({{"mode", "video"}, {"whites", 20}, {"blacks", -5}, {"highlights", 10}}));
    EXPECT_EQ(writesProblem(attributeWrites(r.trace), {{"gama", kVideo},
                                                       {"lutm", "Disabled"},
                                                       {"gama", kCustom},
                                                       {"tcon", 0.25},
                                                       {"tsat", 1.1},
                                                       {"tmid", 0.45},
                                                       {"thih", 1.05},
                                                       {"tsha", 1.05},
                                                       {"twit", 1.1},
                                                       {"tblk", 1.05},
                                                       {"tvbl", 1}}),
              "");
    // The defaults must be those of the gamma just chosen by the mode. Using the recorded Film
    // gamma would give a saturation of 1 instead of 1.1.
    EXPECT_EQ(callsNamed(r.trace, "ToneCurve.GetToneCurve").value(0).value("args").toObject().value("gamma"),
              QJsonValue(kVideo));
}

TEST_F(SessionLook, ValuesAreBoundedByTheAttributesRange)
{
    // Replaces the range that the SDK reports for the contrast attribute alone, leaving the other
    // curve values unaffected.
    const auto range = [](double low, double high) {
        return compactJson({{"shapes", QJsonObject{{"clipRange", QJsonObject{{"tcon", QJsonArray{low, high}}}}}}});
    };
    // A contrast of 20 works out at 0.1 and is cut to 0.05, and -20 is cut to -0.05 in the same
    // way. A contrast of 6 gives 0.03, which lies inside the range and must not change.
    const struct {
        double contrast;
        QString faults;
        double written;
    } cases[] = {
        {20, range(-0.05, 0.05), 0.05},
        {-20, range(-0.05, 0.05), -0.05},
        {6, range(-0.05, 0.05), 0.03},
        // An inverted range bounds nothing; a failed range query neither.
        {20, range(0.05, -0.05), 0.1},
        {20,
         compactJson({{"ClipProcessingAttributes.GetClipAttributeRange",
                       QJsonObject{{"attribute", "tcon"}, {"result", "0x80000008"}}}}),
         0.1},
    };
    for (const auto& c : cases) {
        const TracedRun r =
            probe(packedSettings({{"mode", "camera"}, {"contrast", c.contrast}}), {{"BRAW_STANDIN_FAULTS", c.faults}});
        const Writes writes = attributeWrites(r.trace);
        // The second write is picked by index below, so the test has to stop here if the list is
        // too short.
        ASSERT_GE(writes.size(), 2u) << c.faults.toStdString();
        // Index 1 is the contrast, straight after the gamma switch. Only this write is compared,
        // since the fault touches no other.
        EXPECT_EQ(writesProblem({writes[1]}, {{"tcon", c.written}}), "") << c.faults.toStdString();
    }
}

TEST_F(SessionLook, ReadOnlyAttributeIsNotWritten)
{
    // Recovery is the only change asked for, so an empty write list shows that the read-only check
    // comes before the write and not after a failed attempt.
    const TracedRun r = probe(packedSettings({{"mode", "camera"}, {"recovery", true}}),
                              {{"BRAW_STANDIN_FAULTS", R"({"shapes":{"clipReadOnly":["hlry"]}})"}});
    EXPECT_EQ(r.run.out, errorLine("RAW clip attribute is read-only"));
    EXPECT_EQ(writesProblem(attributeWrites(r.trace), {}), "");
    EXPECT_EQ(unreleasedObjects(r.trace), QStringList());
}

TEST_F(SessionLook, FailedLookStepsCarryTheirLabels)
{
    // Builds a rule that makes one SDK call fail. With a filter, only calls whose argument has the
    // given value are hit; a null filter leaves the rule open to any call of that name.
    const auto fault = [](const char* call, const char* filter, const char* value) {
        QJsonObject rule{{"result", "0x80000008"}};
        if (filter)
            rule.insert(filter, value);
        return compactJson({{call, rule}});
    };
    // The gamma and the curve values go through the same SDK call but carry different labels, "Set
    // RAW attribute" and "Set RAW clip attribute". The message therefore tells which step of the
    // look failed.
    const struct {
        QString faults;
        const char* message;
    } cases[] = {
        {fault("Codec.QueryInterface", "iid", "ToneCurve"), "RAW tone curve interface (0x80000008)"},
        {fault("ToneCurve.GetToneCurve", nullptr, nullptr), "RAW tone curve defaults (0x80000008)"},
        {fault("ClipProcessingAttributes.SetClipAttribute", "attribute", "gama"), "Set RAW attribute (0x80000008)"},
        {fault("ClipProcessingAttributes.SetClipAttribute", "attribute", "tsat"),
         "Set RAW clip attribute (0x80000008)"},
        {fault("ClipProcessingAttributes.GetClipAttribute", "attribute", "hlry"),
         "Get RAW clip attribute (0x80000008)"},
    };
    for (const auto& c : cases) {
        // One set of settings reaches every faulted step: saturation 50 needs the tone curve and
        // its writes, and recovery, though false, still touches its attribute.
        const TracedRun r = probe(packedSettings({{"mode", "camera"}, {"recovery", false}, {"saturation", 50}}),
                                  {{"BRAW_STANDIN_FAULTS", c.faults}});
        EXPECT_EQ(r.run.out, errorLine(c.message)) << c.faults.toStdString();
        EXPECT_EQ(r.run.exitCode(), 1);
        EXPECT_EQ(unreleasedObjects(r.trace), QStringList());
    }
}

TEST(SessionLookCustom, AClipInTheCustomGammaKeepsItsOwnCurve)
{
    TestDir dir;
    // These values differ from the defaults below in each field, so the expected writes show which
    // of the two curves was used as the base.
    const QJsonObject own{{"contrast", 0.2}, {"saturation", 1.5},  {"midpoint", 0.5},    {"highlights", 0.8},
                          {"shadows", 1.2},  {"whiteLevel", 0.95}, {"blackLevel", 1.05}, {"videoBlackLevel", 1}};
    const QJsonObject defaults{{"contrast", 0}, {"saturation", 1.25}, {"midpoint", 0.4}, {"highlights", 1},
                               {"shadows", 1},  {"whiteLevel", 1},    {"blackLevel", 1}, {"videoBlackLevel", 0}};
    const QString clip = describedClip(dir, {{"gamma", kCustom},
                                             {"gammas", QJsonArray{kFilm, kCustom}},
                                             {"toneCurve", own},
                                             {"toneCurveDefaults", QJsonObject{{kCustom, defaults}}}});
    // The clip's own contrast is the base: 0.2 + 0.1 = 0.3. Building on the defaults would have
    // given 0.1.
    const QString settings = packedSettings({{"mode", "camera"}, {"contrast", 20}});
    // An empty rule set lets each read succeed. In the other case only the first saturation read
    // fails, and 1.25 from the defaults stands in for 1.5 while the remaining values still come
    // from the clip.
    const struct {
        QString faults;
        double saturation;
    } cases[] = {
        {"{}", 1.5},
        // A read that fails keeps the SDK's default for that value only.
        {R"({"ClipProcessingAttributes.GetClipAttribute":{"attribute":"tsat","result":"0x80000008","times":1}})", 1.25},
    };
    for (const auto& c : cases) {
        const TracedRun r = runTraced(dir, {"--probe", clip, settings}, {{"BRAW_STANDIN_FAULTS", c.faults}});
        // The gamma is written even though the clip is already in the custom one.
        EXPECT_EQ(writesProblem(attributeWrites(r.trace), {{"gama", kCustom},
                                                           {"tcon", 0.3},
                                                           {"tsat", c.saturation},
                                                           {"tmid", 0.5},
                                                           {"thih", 0.8},
                                                           {"tsha", 1.2},
                                                           {"twit", 0.95},
                                                           {"tblk", 1.05},
                                                           {"tvbl", 1}}),
                  "")
            << c.faults.toStdString();
    }
}

namespace
{

// The one SetClipAttribute of this attribute in the trace: its type tag and value; undefined when none or more.
QJsonObject onlyWriteOf(const QList<QJsonObject>& trace, const QString& attribute)
{
    QList<QJsonObject> found;
    for (const QJsonObject& call : callsNamed(trace, "ClipProcessingAttributes.SetClipAttribute"))
        if (call.value("args").toObject().value("attribute") == attribute)
            found.append(call.value("args").toObject());
    // Returning an empty object for two writes as well as for none makes the caller's comparison
    // fail, so a repeated write cannot pass unnoticed.
    return found.size() == 1 ? found.first() : QJsonObject();
}

} // namespace

TEST(SessionLookTypes, NumbersAreWrittenInTheAttributesOwnType)
{
    // The Film defaults put contrast at 0, so the value written is contrast / 200 before conversion.
    const struct {
        // Where limits are given with a contrast of 300 or -300, they run from -5 to 5, so the
        // value of 1.5 or -1.5 reaches the conversion without being cut first.
        QJsonObject tcon; // how the clip declares its contrast attribute
        double contrast;
        int type;
        // 300 gives 1.5, written as 1 in an integer type. -300 gives -1.5, written as -1 where the
        // type is signed and as 0 for type 5. For type 6 the expected number is the float nearest
        // to 0.1, widened again, because a comparison with plain 0.1 would fail.
        QJsonValue written;
    } cases[] = {
        {{{"type", 4}, {"min", -5}, {"max", 5}}, 300, 4, 1},
        {{{"type", 4}, {"min", -5}, {"max", 5}}, -300, 4, -1}, // toward zero, not down
        {{{"type", 2}, {"range", false}}, -300, 2, -1},
        {{{"type", 5}, {"range", false}}, -300, 5, 0}, // negatives give 0
        {{{"type", 9}}, 20, 9, 0.1},                   // a double keeps every bit
        {{{"type", 6}}, 20, 6, double(0.1f)},
    };
    TestDir dir;
    int n = 0;
    // The cases share one directory, so each clip gets a numbered name of its own.
    for (const auto& c : cases) {
        const QString clip = describedClip(
            dir,
            {{"gamma", kFilm}, {"gammas", QJsonArray{kFilm, kCustom}}, {"attributes", QJsonObject{{"tcon", c.tcon}}}},
            {}, QString("clip%1.braw").arg(++n));
        const TracedRun r =
            runTraced(dir, {"--probe", clip, packedSettings({{"mode", "camera"}, {"contrast", c.contrast}})});
        SCOPED_TRACE(compactJson(c.tcon).toStdString() + " contrast " + std::to_string(c.contrast));
        ASSERT_EQ(r.run.exitCode(), 0) << r.run.out.toStdString();
        const QJsonObject write = onlyWriteOf(r.trace, "tcon");
        // The type tag is checked along with the value, since a 1 written under another type would
        // look the same in the value alone.
        EXPECT_EQ(write.value("type"), QJsonValue(c.type));
        EXPECT_EQ(write.value("value"), c.written);
    }
}

TEST(SessionLookTypes, ANumberForATextAttributeFailsBeforeItIsWritten)
{
    TestDir dir;
    // The recovery attribute is declared as text here, so the number that the setting stands for
    // has no type to be converted to.
    const QString clip = describedClip(
        dir, {{"gamma", kFilm},
              {"gammas", QJsonArray{kFilm, kCustom}},
              {"attributes", QJsonObject{{"hlry", QJsonObject{{"type", 7}, {"value", "on"}, {"range", false}}}}}});
    const TracedRun r = runTraced(dir, {"--probe", clip, packedSettings({{"mode", "camera"}, {"recovery", true}})});
    EXPECT_EQ(r.run.out, errorLine("RAW clip numeric type (0x80000003)"));
    EXPECT_EQ(r.run.exitCode(), 1);
    // The conversion fails before the SDK is asked to write, so the clip's attribute is left as it
    // was.
    EXPECT_EQ(writesProblem(attributeWrites(r.trace), {}), "");
    EXPECT_EQ(unreleasedObjects(r.trace), QStringList());
}

TEST(SessionLookCustom, TheClipsVideoBlackLevelCountsOnlyAsAWholeNumber)
{
    // The SDK default for the custom gamma is 0; the clip's own value replaces it only when whole and within
    // the signed 32-bit range, and then only its low 16 bits.
    const struct {
        // 65537 is 65536 + 1, so its low 16 bits are 1, and -1 has all of them set, giving 65535.
        // 1.5 is not whole and leaves the default 0. 4294967297 is whole but too large; its low
        // bits would have given 1, so the 0 shows that it was refused and not cut down.
        QJsonObject tvbl;
        QJsonValue written;
    } cases[] = {
        {{{"type", 5}, {"value", 65537}, {"range", false}}, 1},
        {{{"type", 4}, {"value", -1}, {"range", false}}, 65535},
        {{{"type", 6}, {"value", 1.5}, {"range", false}}, 0},
        {{{"type", 9}, {"value", 4294967297.0}, {"range", false}}, 0},
    };
    TestDir dir;
    int n = 0;
    for (const auto& c : cases) {
        const QString clip = describedClip(
            dir,
            {{"gamma", kCustom}, {"gammas", QJsonArray{kFilm, kCustom}}, {"attributes", QJsonObject{{"tvbl", c.tvbl}}}},
            {}, QString("clip%1.braw").arg(++n));
        // Contrast is changed only to bring the curve about; without some curve change the black
        // level would not be written at all.
        const TracedRun r = runTraced(dir, {"--probe", clip, packedSettings({{"mode", "camera"}, {"contrast", 20}})});
        SCOPED_TRACE(compactJson(c.tvbl).toStdString());
        ASSERT_EQ(r.run.exitCode(), 0) << r.run.out.toStdString();
        // This relies on there being exactly one write of the attribute; otherwise the value is
        // undefined and differs from each expected number.
        EXPECT_EQ(onlyWriteOf(r.trace, "tvbl").value("value"), c.written);
    }
}
