// The per-frame RAW adjustments as the SDK receives them: relative and absolute, clamped, snapped, refused.
#include "tests/support/frames_support.h"
#include "tests/support/programs.h"
#include "tests/support/replies.h"

#include <algorithm>
#include <cmath>

namespace
{

// What one probe leaves to check: the reply shows what the program answers, the trace what it
// handed to the SDK. The tests need both, since a wrong value can be written while the reply still
// looks right. One test fills this struct by position, so the order of the members matters.
struct ProbeRun {
    QJsonObject description; // the first reply line
    QList<QJsonObject> trace;
    int exitCode = -1;
};

// A probe of a two-frame-long clip with the given recorded values, settings and stand-in shapes.
ProbeRun probe(const QJsonObject& recorded, const QJsonObject& settings, const QJsonObject& shapes = {})
{
    // Each probe gets a directory of its own, so the trace read back below holds this run's calls
    // and no earlier one's.
    TestDir dir;
    const QString clip = clipWith(dir, {"--size", "160x90", "--frames", "2"}, recorded);
    RunOptions options;
    options.env = tracedEnv(dir, shapes.isEmpty() ? QJsonObject{} : QJsonObject{{"shapes", shapes}});
    // Empty settings go out as the plain word film instead of a packed object without members, so
    // such a probe asks for no adjustment.
    const QString settingsString = settings.isEmpty() ? QStringLiteral("film") : packedSettings(settings);
    const RunResult result = runHelper({"--probe", clip, settingsString}, options);
    ProbeRun run;
    // A run that printed nothing gives an empty description, so the test fails at its own
    // comparison and not on first() of an empty list.
    run.description = result.lines().isEmpty() ? QJsonObject{} : parseReply(result.lines().first());
    run.trace = traceOf(dir);
    run.exitCode = result.exitCode();
    return run;
}

// A member missing at any step reads as 0, because Qt turns an undefined value into an empty
// object and then into 0. A result of 0 therefore does not prove that the reply held one; the
// callers compare with values other than 0.
double bound(const ProbeRun& run, const char* control, const char* which)
{
    return run.description.value("rawControls").toObject().value(control).toObject().value(which).toDouble();
}

// The expected values follow kelvin * 2^(temperature / 100): 100 doubles, -100 halves, and 200
// gives 2400 * 4 = 9600.
TEST(FramesControls, TemperatureScalesTheKelvinBeforeTheClamp)
{
    struct Row {
        double kelvin;
        double temperature;
        double written;
    };
    // The stand-in's kelvin is a whole number from 2000 to 50000.
    const Row rows[] = {
        {3000, 100, 6000},   {3000, -100, 2000}, // 1500 lies below the range
        {30000, 100, 50000},                     // 60000 above it
        {5600, 50, 7919},                        // 7919.64..., truncated to the attribute's whole kelvin
        {2400, 200, 9600},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.temperature);
        const ProbeRun run = probe({{"kelvin", row.kelvin}}, {{"mode", "film"}, {"temperature", row.temperature}});
        ASSERT_EQ(run.exitCode, 0) << QJsonDocument(run.description).toJson().constData();
        // The expected clamps rest on these two bounds, so they are checked along with the value
        // written.
        EXPECT_EQ(bound(run, "kelvin", "min"), 2000);
        EXPECT_EQ(bound(run, "kelvin", "max"), 50000);
        // Comparing the whole list also proves that the kelvin was written exactly once.
        EXPECT_EQ(frameAttributeWrites(run.trace, "wbkv"), QList<double>{row.written});
        EXPECT_EQ(bound(run, "kelvin", "value"), row.kelvin); // reported as recorded
    }
}

TEST(FramesControls, TintAndExposureAddToTheRecordedValueInsideTheRange)
{
    const ProbeRun tint = probe({{"tint", 10}}, {{"tint", 5}});
    EXPECT_EQ(frameAttributeWrites(tint.trace, "wbtn"), QList<double>{15});
    // Tint and kelvin are separate attributes: a change of one must not write the other, even with
    // its recorded value.
    EXPECT_TRUE(frameAttributeWrites(tint.trace, "wbkv").isEmpty());

    // 0.5 + 5 = 5.5 is cut to 2, the top of the range that the shape narrows to -2 to 2.
    const ProbeRun clamped =
        probe({{"exposure", 0.5}}, {{"exposure", 5}}, {{"frameRange", QJsonObject{{"expo", QJsonArray{-2, 2}}}}});
    EXPECT_EQ(frameAttributeWrites(clamped.trace, "expo"), QList<double>{2});
    // A range whose maximum lies below its minimum admits no value; it is not applied.
    const ProbeRun reversed =
        probe({{"exposure", 0.5}}, {{"exposure", 5}}, {{"frameRange", QJsonObject{{"expo", QJsonArray{2, -2}}}}});
    // The full sum 0.5 + 5 goes through. Clamping needs ordered bounds; std::clamp, for one, has
    // no defined result when the upper lies below the lower.
    EXPECT_EQ(frameAttributeWrites(reversed.trace, "expo"), QList<double>{5.5});
}

TEST(FramesControls, IsoSnapsToTheNearestChoiceTheEarlierOnATie)
{
    struct Row {
        QJsonArray choices;
        // A QJsonValue and not a number, so that a row can also ask for a fraction or a string.
        QJsonValue iso;
        QList<double> written;
    };
    // On a tie the order of the list decides, not the size of the value, which is why 800 and 1200
    // appear both ways round. A request beyond the list, such as 100000, takes the nearest end.
    const Row rows[] = {
        {{800, 1250}, 1000, {800}},  // 200 away against 250
        {{800, 1250}, 1030, {1250}}, // 230 against 220
        {{800, 1200}, 1000, {800}},  // a tie: the earlier choice
        {{1200, 800}, 1000, {1200}},
        {{800, 1250}, 100000, {1250}},
        // No change asked: nothing written.
        {{800, 1250}, 0, {}},
        {{800, 1250}, -5, {}},
        {{800, 1250}, 800.5, {}},
        {{800, 1250}, "1000", {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(QJsonDocument(QJsonArray{row.iso}).toJson(QJsonDocument::Compact).toStdString());
        // The clip is recorded at 800, so the rows that expect 800 also show that a snapped choice
        // is written even when it equals the recorded value.
        const ProbeRun run = probe({{"iso", 800}, {"isoChoices", row.choices}}, {{"mode", "video"}, {"iso", row.iso}});
        // Values that ask for no change are passed over, not refused: the probe succeeds for those
        // rows too.
        ASSERT_EQ(run.exitCode, 0);
        EXPECT_EQ(frameAttributeWrites(run.trace, "fiso"), row.written);
    }
}

TEST(FramesControls, ALongListIsReportedWithoutChoicesAndNotSnapped)
{
    // 1000 is written as asked, and the stand-in refuses an ISO outside its real list: the frame fails.
    const ProbeRun run = probe({{"iso", 800}}, {{"iso", 1000}}, {{"frameListCount", QJsonObject{{"fiso", 512}}}});
    // The refused write is in the trace all the same, so an empty list of writes elsewhere means
    // that none was tried.
    EXPECT_EQ(frameAttributeWrites(run.trace, "fiso"), QList<double>{1000});
    EXPECT_EQ(run.description, (QJsonObject{{"error", "Decode frame (0x80000003)"}}));

    // With no ISO asked, the same long list does no harm: the probe succeeds and only the choices
    // are left out of the report.
    const ProbeRun reported = probe({{"iso", 800}}, {}, {{"frameListCount", QJsonObject{{"fiso", 512}}}});
    ASSERT_EQ(reported.exitCode, 0);
    const QJsonObject iso = reported.description.value("rawControls").toObject().value("iso").toObject();
    EXPECT_FALSE(iso.contains("choices"));
    EXPECT_EQ(iso.value("readonly"), QJsonValue(false));

    // 511 is the last count at which the list is used: the choices are reported again and 1000
    // snaps to 800. At 512 both stop.
    const ProbeRun listed = probe({{"iso", 800}}, {{"iso", 1000}}, {{"frameListCount", QJsonObject{{"fiso", 511}}}});
    ASSERT_EQ(listed.exitCode, 0);
    EXPECT_TRUE(listed.description.value("rawControls").toObject().value("iso").toObject().contains("choices"));
    EXPECT_EQ(frameAttributeWrites(listed.trace, "fiso"), QList<double>{800});
}

TEST(FramesControls, AReadOnlyControlFailsTheFrameOnlyWhenAChangeIsAsked)
{
    const QJsonObject readOnlyKelvin{{"frameReadOnly", QJsonArray{"wbkv"}}};
    const ProbeRun asked = probe({}, {{"temperature", 100}}, readOnlyKelvin);
    EXPECT_EQ(asked.exitCode, 1);
    EXPECT_EQ(asked.description, (QJsonObject{{"error", "Decode frame (0x80000003)"}}));
    // The frame fails before a write of the kelvin is even tried.
    EXPECT_TRUE(frameAttributeWrites(asked.trace, "wbkv").isEmpty());

    // The kelvin is still read-only here, but only the tint is changed, so the frame decodes and
    // the report marks the kelvin as readonly.
    const ProbeRun untouched = probe({}, {{"tint", 5}}, readOnlyKelvin);
    EXPECT_EQ(untouched.exitCode, 0);
    EXPECT_EQ(untouched.description.value("rawControls").toObject().value("kelvin").toObject().value("readonly"),
              QJsonValue(true));
    EXPECT_EQ(frameAttributeWrites(untouched.trace, "wbtn"), QList<double>{5});
}

} // namespace

TEST(FramesControls, QueriesThatFailLeaveTheirMembersOut)
{
    TestDir dir;
    // 30000 is chosen so that a temperature of 100 doubles it past the 50000 limit; a smaller
    // kelvin would give the same write with and without a clamp.
    const QString clip = clipWith(dir, {"--size", "160x90", "--frames", "2"}, {{"kelvin", 30000}});
    // probe() passes on shapes only, so this test sets up its run itself. Each fault is bound to
    // one attribute: the kelvin loses its range, the ISO its list and the tint its value, while
    // the same queries still work for the others.
    const QJsonObject faults{
        {"FrameProcessingAttributes.GetFrameAttributeRange",
         QJsonObject{{"result", "0x80000008"}, {"attribute", "wbkv"}}},
        {"FrameProcessingAttributes.GetFrameAttributeList",
         QJsonObject{{"result", "0x80000008"}, {"attribute", "fiso"}}},
        {"FrameProcessingAttributes.GetFrameAttribute", QJsonObject{{"result", "0x80000008"}, {"attribute", "wbtn"}}},
    };
    RunOptions options;
    options.env = tracedEnv(dir, faults);
    const RunResult run = runHelper({"--probe", clip, packedSettings({{"temperature", 100}})}, options);
    ASSERT_EQ(run.exitCode(), 0) << run.out.constData();
    const QJsonObject controls = parseReply(run.lines().first()).value("rawControls").toObject();
    // The whole object is compared, so neither bounds nor a readonly mark may appear beside the
    // value.
    EXPECT_EQ(controls.value("kelvin").toObject(), (QJsonObject{{"value", 30000}}));
    EXPECT_FALSE(controls.value("iso").toObject().contains("choices"));
    EXPECT_TRUE(controls.value("iso").toObject().contains("min"));
    EXPECT_FALSE(controls.value("tint").toObject().contains("value"));
    EXPECT_TRUE(controls.value("tint").toObject().contains("max"));
    // Without a range there is nothing to clamp into: the SDK gets 60000 and keeps to its own range.
    EXPECT_EQ(frameAttributeWrites(traceOf(dir), "wbkv"), QList<double>{60000});
}

TEST(FramesControls, ControlsThatCannotBeReadOrAreNotNumbersFailTheFrame)
{
    // The fault lets three reads of the exposure pass and fails from the fourth. If the program
    // comes to read it more or less often before the write, the count must change too, or another
    // read is hit.
    const ProbeRun unreadable = [] {
        TestDir dir;
        const QString clip = clipWith(dir, {"--size", "160x90", "--frames", "2"});
        RunOptions options;
        // The report, the current value and the entry read exposure first; the read for the write fails.
        options.env = tracedEnv(dir, {{"FrameProcessingAttributes.GetFrameAttribute",
                                       QJsonObject{{"result", "0x80000009"}, {"attribute", "expo"}, {"after", 3}}}});
        const RunResult run = runHelper({"--probe", clip, packedSettings({{"exposure", 1}})}, options);
        // The trace is read while dir still exists, and value(0) gives an empty line when the run
        // printed nothing.
        return ProbeRun{parseReply(run.lines().value(0)), traceOf(dir), run.exitCode()};
    }();
    EXPECT_EQ(unreadable.description, (QJsonObject{{"error", "Decode frame (0x80000003)"}}));
    EXPECT_TRUE(frameAttributeWrites(unreadable.trace, "expo").isEmpty());

    // The clip records its tint as text, to which the 5 asked for below cannot be added.
    const QJsonObject textTint{{"attributes", QJsonObject{{"wbtn", QJsonObject{{"type", 7}, {"value", "warm"}}}}}};
    const ProbeRun text = probe(textTint, {{"tint", 5}});
    EXPECT_EQ(text.description, (QJsonObject{{"error", "Decode frame (0x80000003)"}}));
    EXPECT_TRUE(frameAttributeWrites(text.trace, "wbtn").isEmpty());
    EXPECT_EQ(probe(textTint, {{"exposure", 1}}).exitCode, 0); // left alone, it does no harm
}
