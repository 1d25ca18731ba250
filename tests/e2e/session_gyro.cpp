// Gyroscope samples end to end: the summary in the description, block-wise extraction, limits and messages.
#include "tests/support/replies.h"
#include "tests/support/session_support.h"
#include "tests/support/trace.h"

#include <gtest/gtest.h>

namespace
{

// Runs the program on small generated clips and compares its gyro reply, error line and recorded
// SDK calls with what is expected. A test makes a clip, may describe SDK misbehaviour as a JSON
// fault set, and hands both to run(), which passes the faults to the child process in an
// environment variable. From the result, gyroOf() takes the reported object and blockReads() the
// sample reads that were really made, so the two can be checked against each other. Check the exit
// status before trusting the reply: a missing gyro object reads as an empty one.
class SessionGyro : public ::testing::Test
{
protected:
    // GoogleTest builds a new fixture for each test, so clips of the same name in different tests
    // do not share this member.
    TestDir dir;

    // The "gyro" object of a --gyro (samples) or --probe (summary) run, or the error message.
    TracedRun run(const QString& clip, bool samples, const QJsonObject& faults = {})
    {
        ChildEnv env;
        // With no faults the variable is not added at all, so an ordinary run does not depend on
        // how an empty rule set is parsed.
        if (!faults.isEmpty())
            env.insert("BRAW_STANDIN_FAULTS", compactJson(faults));
        return runTraced(dir, {samples ? "--gyro" : "--probe", clip, "camera"}, env);
    }
    // The first argument is rate:count:size, so "200:50:3" gives 50 samples of 3 values at rate
    // 200. A test that makes a second clip must pass its own name, since the default would be the
    // same file.
    QString motionClip(const QString& rateCountSize, const QString& name = "motion.braw")
    {
        return makeClip(dir, {"--size", "64x36", "--frames", "2", "--gyro", rateCountSize}, name);
    }
};

QJsonObject gyroOf(const TracedRun& r)
{
    // Qt turns an absent key into an empty object here, so a contains() check for absence would
    // also pass on a run that failed.
    return r.reply.value("gyro").toObject();
}

// The [sampleIndex, sampleCount] of every sample read, in order.
QList<QPair<int, int>> blockReads(const QList<QJsonObject>& trace)
{
    // An empty result means that no sample read appears in the trace, which is how the tests show
    // that extraction never started.
    QList<QPair<int, int>> reads;
    for (const QJsonObject& call : callsNamed(trace, "ClipGyroscopeMotion.GetSampleRange")) {
        const QJsonObject args = call.value("args").toObject();
        reads.append({args.value("sampleIndex").toInt(), args.value("sampleCount").toInt()});
    }
    return reads;
}

} // namespace

TEST_F(SessionGyro, ClipWithoutMotionDataReportsNothingAvailable)
{
    const QString clip = makeClip(dir, {"--size", "64x36", "--frames", "2", "--metadata", "reel=B007"});
    // Summary and extraction must agree here: asking for samples of a clip that has none is a
    // normal answer with exit status 0, not an error.
    for (bool samples : {false, true}) {
        const TracedRun r = run(clip, samples);
        ASSERT_EQ(r.run.exitCode(), 0) << r.run.out.toStdString();
        const QJsonObject gyro = gyroOf(r);
        EXPECT_EQ(gyro.value("available"), QJsonValue(false));
        EXPECT_EQ(gyro.value("rate"), QJsonValue(0));
        EXPECT_EQ(gyro.value("count"), QJsonValue(0));
        EXPECT_EQ(gyro.value("size"), QJsonValue(0));
        EXPECT_EQ(gyro.value("metadata").toObject().value("reel"), QJsonValue("B007"));
        EXPECT_FALSE(gyro.contains("samples"));
        EXPECT_TRUE(blockReads(r.trace).isEmpty());
        EXPECT_EQ(unreleasedObjects(r.trace), QStringList());
    }
}

TEST_F(SessionGyro, SummaryDescribesTheMotionDataWithoutSamples)
{
    const QString clip = motionClip("200:50:3");
    // In the summary the limits do not apply: a count above them is reported, not refused.
    for (const QJsonObject& faults : {QJsonObject(), QJsonObject{{"shapes", QJsonObject{{"gyroCount", 10000001}}}}}) {
        const TracedRun r = run(clip, false, faults);
        ASSERT_EQ(r.run.exitCode(), 0) << r.run.out.toStdString();
        const QJsonObject gyro = gyroOf(r);
        EXPECT_EQ(gyro.value("available"), QJsonValue(true));
        EXPECT_EQ(gyro.value("rate"), QJsonValue(200));
        // The shaped count replaces the clip's own 50. It is one above 10000000, the largest count
        // with which extraction still starts.
        EXPECT_EQ(gyro.value("count"), QJsonValue(faults.isEmpty() ? 50 : 10000001));
        EXPECT_EQ(gyro.value("size"), QJsonValue(3));
        EXPECT_TRUE(gyro.contains("metadata"));
        EXPECT_FALSE(gyro.contains("samples"));
        EXPECT_TRUE(blockReads(r.trace).isEmpty());
    }
}

TEST_F(SessionGyro, AvailabilityNeedsEveryReadAndPlausibleValues)
{
    const QString clip = motionClip("200:50:3");
    // Rate, count and size are read in that order, and a failure leaves the failed value and those
    // after it at 0. With the count failing, for example, the rate stays 200 while count and size
    // are 0. Values that were read but are not plausible, such as size 2 or count 0, are still
    // reported as they are; only the availability turns false.
    const struct {
        QJsonObject faults;
        bool available;
        double rate;
        int count;
        int size;
    } cases[] = {
        {{{"shapes", QJsonObject{{"gyroSize", 2}}}}, false, 200, 50, 2},
        {{{"shapes", QJsonObject{{"gyroSize", 3}}}}, true, 200, 50, 3},
        {{{"shapes", QJsonObject{{"gyroCount", 0}}}}, false, 200, 0, 3},
        {{{"Clip.QueryInterface", QJsonObject{{"iid", "ClipGyroscopeMotion"}, {"result", "0x80000004"}}}},
         false,
         0,
         0,
         0},
        {{{"ClipGyroscopeMotion.GetSampleRate", "0x80000008"}}, false, 0, 0, 0},
        {{{"ClipGyroscopeMotion.GetSampleCount", "0x80000008"}}, false, 200, 0, 0},
        {{{"ClipGyroscopeMotion.GetSampleSize", "0x80000008"}}, false, 200, 50, 0},
    };
    for (const auto& c : cases) {
        // Samples are asked for in each case, so an unavailable clip also shows that the
        // extraction is skipped without failing the run.
        const TracedRun r = run(clip, true, c.faults);
        SCOPED_TRACE(compactJson(c.faults).toStdString());
        ASSERT_EQ(r.run.exitCode(), 0) << r.run.out.toStdString();
        const QJsonObject gyro = gyroOf(r);
        EXPECT_EQ(gyro.value("available"), QJsonValue(c.available));
        EXPECT_EQ(gyro.value("rate"), QJsonValue(c.rate));
        EXPECT_EQ(gyro.value("count"), QJsonValue(c.count));
        EXPECT_EQ(gyro.value("size"), QJsonValue(c.size));
        // Samples in the reply and reads in the trace must both follow availability; checking one
        // alone would miss blocks that are read and then thrown away.
        EXPECT_EQ(gyro.contains("samples"), c.available);
        EXPECT_EQ(blockReads(r.trace).isEmpty(), !c.available);
    }
}

TEST_F(SessionGyro, SamplesAreReadInBlocksOf4096)
{
    // One sample more than a block holds, the smallest count that needs a second read: 4096 and
    // then 1.
    const TracedRun r = run(motionClip("1000:4097:3"), true);
    // The output is cut to 200 characters because a reply with thousands of samples would bury the
    // failure message.
    ASSERT_EQ(r.run.exitCode(), 0) << r.run.out.left(200).toStdString();
    // The outer parentheses are needed: without them the preprocessor would split the braced list
    // at its commas into extra macro arguments.
    EXPECT_EQ(blockReads(r.trace), (QList<QPair<int, int>>{{0, 4096}, {4096, 1}}));
    const QJsonArray samples = gyroOf(r).value("samples").toArray();
    ASSERT_EQ(samples.size(), 4097);
    for (const QJsonValue& sample : samples)
        ASSERT_EQ(sample.toArray().size(), 3);
    EXPECT_EQ(unreleasedObjects(r.trace), QStringList());
}

TEST_F(SessionGyro, ShortBlocksAreAcceptedAndTheNextReadFollowsThem)
{
    // Each read delivers only 1000 samples. The next one starts after what was delivered, not
    // after what was asked for, and asks for the whole rest: 3000 at 0, 2000 at 1000, 1000 at
    // 2000. Advancing by the requested count would end after one read with 2000 samples missing.
    const TracedRun r = run(motionClip("1000:3000:3"), true, {{"shapes", QJsonObject{{"gyroSamplesRead", 1000}}}});
    ASSERT_EQ(r.run.exitCode(), 0) << r.run.out.left(200).toStdString();
    EXPECT_EQ(blockReads(r.trace), (QList<QPair<int, int>>{{0, 3000}, {1000, 2000}, {2000, 1000}}));
    EXPECT_EQ(gyroOf(r).value("samples").toArray().size(), 3000);
}

TEST_F(SessionGyro, ValuesAreTheFloatsWidened)
{
    const TracedRun r =
        run(motionClip("1000:10:3"), true,
            {{"shapes", QJsonObject{{"gyroSampleValue", QJsonObject{{"sample", 7}, {"index", 2}, {"value", 0.1}}}}}});
    ASSERT_EQ(r.run.exitCode(), 0) << r.run.out.toStdString();
    const QJsonArray samples = gyroOf(r).value("samples").toArray();
    ASSERT_EQ(samples.size(), 10);
    // 0.1 has no exact float form; the nearest float, widened to double, is 0.10000000149011612.
    // Getting plain 0.1 back would mean that the value had been rounded or reformatted on the way.
    EXPECT_EQ(samples[7].toArray()[2], QJsonValue(0.10000000149011612));
    // The rate too is the SDK's float widened.
    EXPECT_EQ(gyroOf(run(motionClip("0.1:10:3", "slow.braw"), false)).value("rate"), QJsonValue(0.10000000149011612));
}

TEST_F(SessionGyro, EachFailureHasItsMessage)
{
    const QString clip = motionClip("1000:20:3");
    const auto shapes = [](const QJsonObject& shape) { return QJsonObject{{"shapes", shape}}; };
    // The clip has 20 samples, so the only block asks for 20. Being given 21 is already too many,
    // although it is far below the block size, and 4097 exceeds both. The non-finite values sit in
    // the last sample and in the last value of the first one, so a check that stops short at
    // either end would be noticed.
    const struct {
        QJsonObject faults;
        QString message;
    } cases[] = {
        {shapes({{"gyroCount", 10000001}}), "Gyroscope sample data exceeds supported range"},
        {shapes({{"gyroSize", 17}}), "Gyroscope sample data exceeds supported range"},
        // At the limits extraction starts: the read shaped to 0 is what stops it.
        {shapes({{"gyroCount", 10000000}, {"gyroSamplesRead", 0}}), "Invalid gyroscope sample range"},
        {shapes({{"gyroSize", 16}, {"gyroSamplesRead", 0}}), "Invalid gyroscope sample range"},
        {shapes({{"gyroSamplesRead", 21}}), "Invalid gyroscope sample range"},
        {shapes({{"gyroSamplesRead", 4097}}), "Invalid gyroscope sample range"},
        {shapes({{"gyroSampleValue", QJsonObject{{"sample", 19}, {"index", 0}, {"value", "nan"}}}}),
         "Non-finite gyroscope sample"},
        {shapes({{"gyroSampleValue", QJsonObject{{"sample", 0}, {"index", 2}, {"value", "-inf"}}}}),
         "Non-finite gyroscope sample"},
        {{{"ClipGyroscopeMotion.GetSampleRange", "0x80000008"}}, "Read gyroscope samples (0x80000008)"},
    };
    for (const auto& c : cases) {
        const TracedRun r = run(clip, true, c.faults);
        SCOPED_TRACE(compactJson(c.faults).toStdString());
        EXPECT_EQ(r.run.exitCode(), 1);
        EXPECT_EQ(r.run.out, errorLine(c.message));
        // The error path has to release the SDK objects it holds just as a successful run does.
        EXPECT_EQ(unreleasedObjects(r.trace), QStringList());
    }
}

TEST_F(SessionGyro, SizeSixteenIsExtracted)
{
    // 16 is the largest accepted size, as 17 is refused. The clip is made with 3 values per sample
    // and the fault widens it.
    const TracedRun r = run(motionClip("1000:5:3"), true, {{"shapes", QJsonObject{{"gyroSize", 16}}}});
    ASSERT_EQ(r.run.exitCode(), 0) << r.run.out.toStdString();
    const QJsonArray samples = gyroOf(r).value("samples").toArray();
    ASSERT_EQ(samples.size(), 5);
    EXPECT_EQ(samples[4].toArray().size(), 16);
}

TEST_F(SessionGyro, MetadataIsLeftOutWhenItsIteratorIsMissing)
{
    const TracedRun r = run(motionClip("1000:5:3"), false, {{"Clip.GetMetadataIterator", "0x80000008"}});
    ASSERT_EQ(r.run.exitCode(), 0) << r.run.out.toStdString();
    // The key itself is absent, which a reader of the reply can tell from the empty object given
    // for a clip whose metadata has no entries.
    EXPECT_FALSE(gyroOf(r).contains("metadata"));
    EXPECT_EQ(gyroOf(r).value("available"), QJsonValue(true));
}

TEST_F(SessionGyro, AClipWithoutMetadataEntriesGivesAnEmptyObject)
{
    const TracedRun r = run(describedClip(dir, {{"metadata", QJsonObject()}}), false);
    ASSERT_EQ(r.run.exitCode(), 0) << r.run.out.toStdString();
    EXPECT_EQ(gyroOf(r).value("metadata"), QJsonValue(QJsonObject()));
    EXPECT_EQ(unreleasedObjects(r.trace), QStringList());
}

TEST_F(SessionGyro, AFailureInTheLastBlockLeavesOnlyTheErrorLine)
{
    // 10000 samples: blocks of 4096, 4096 and 1808, every one read and checked before any reply is written.
    const QString clip = motionClip("1000:10000:3");
    const auto shapes = [](const QJsonObject& shape) { return QJsonObject{{"shapes", shape}}; };
    // Each fault spares the first two blocks. Sample 9999 is the last of the third block, at
    // offset 1807. A delivery of 4096 fits the first two requests but exceeds the 1808 of the
    // third. "after" 2 lets two calls succeed before the error.
    const struct {
        QJsonObject faults;
        QString message;
    } cases[] = {
        {shapes({{"gyroSampleValue", QJsonObject{{"sample", 9999}, {"index", 2}, {"value", "inf"}}}}),
         "Non-finite gyroscope sample"},
        {shapes({{"gyroSamplesRead", 4096}}), "Invalid gyroscope sample range"},
        {{{"ClipGyroscopeMotion.GetSampleRange", QJsonObject{{"after", 2}, {"result", "0x80000008"}}}},
         "Read gyroscope samples (0x80000008)"},
    };
    for (const auto& c : cases) {
        const TracedRun r = run(clip, true, c.faults);
        SCOPED_TRACE(compactJson(c.faults).toStdString());
        EXPECT_EQ(r.run.exitCode(), 1);
        EXPECT_EQ(r.run.out, errorLine(c.message));
        // The same three reads in each case prove that the failure came in the last block and not
        // earlier.
        EXPECT_EQ(blockReads(r.trace), (QList<QPair<int, int>>{{0, 4096}, {4096, 4096}, {8192, 1808}}));
        EXPECT_EQ(unreleasedObjects(r.trace), QStringList());
    }
}

TEST_F(SessionGyro, TheReplyIsQtsOwnTextWithOddMetadataAndManyBlocks)
{
    // The entries hold what a hand-written JSON writer could get wrong: quotes, backslashes,
    // control characters, a character outside the 16-bit range, an empty value, and a key named
    // like the reply's own "samples".
    const QJsonObject metadata{{"quote\"d", "a \"b\" \\c\\ /d"},
                               {"control", QString::fromUtf16(u"\u0001\b\f\n\r\t\u001f\u007f")},
                               {"camera body", QString::fromUtf16(u"Kamera \u00e9\u00df \u4e2d \U0001f3a5 \u2028")},
                               {"samples", "[]"},
                               {"zz", ""}};
    const QString clip = describedClip(dir, {{"metadata", metadata}}, {"--gyro", "500:9000:6"});
    const TracedRun r = run(clip, true);
    ASSERT_EQ(r.run.exitCode(), 0) << r.run.out.left(200).toStdString();
    // The metadata contains a raw newline, which must come out escaped or the reply would break
    // into several lines.
    ASSERT_EQ(r.run.lines().size(), 1);
    EXPECT_EQ(replyLineProblem(r.run.lines().first()), "");
    const QJsonObject gyro = gyroOf(r);
    EXPECT_EQ(gyro.value("metadata").toObject(), metadata);
    EXPECT_EQ(gyro.value("samples").toArray().size(), 9000);
    EXPECT_EQ(gyro.value("samples").toArray().last().toArray().size(), 6);
}
