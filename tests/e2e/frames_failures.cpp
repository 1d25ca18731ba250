// Every failure along the decode chain: its message and code, and a clean frame right after it.
#include "tests/support/frames_support.h"
#include "tests/support/programs.h"
#include "tests/support/replies.h"

namespace
{

struct ChainFault {
    const char* call; // the stand-in call made to fail once, on frame 1 (after the description's frame 0)
    int after;        // matching calls that succeed first: those of frame 0, and of frame 1 before this one
    const char* code; // the code it fails with
    const char* message;
};

TEST(FramesFailures, EachStepFailsTheFrameWithItsLabelAndTheNextFrameDecodes)
{
    // The label tells how far the frame got: creating the read job, submitting it and flushing the
    // codec have labels of their own, and what fails later, from the read job's result on, says
    // "Decode frame". The codes differ from row to row, so a reply can't pass with the code of
    // another step. Job.Submit shows the counting: frame 0 submits a read and a decode job, so
    // after 2 hits frame 1's read and after 3 its decode.
    const ChainFault faults[] = {
        {"Clip.CreateJobReadFrame", 1, "0x80000008", "Read frame (0x80000008)"},
        {"Job.Submit", 2, "0x80000009", "Submit frame (0x80000009)"}, // frame 1's read job
        {"Codec.FlushJobs", 1, "0x8000000a", "Flush frame (0x8000000a)"},
        {"Job.ReadComplete", 1, "0x80000007", "Decode frame (0x80000007)"}, // the read job's own result
        {"Frame.CloneFrameProcessingAttributes", 1, "0x80000006", "Decode frame (0x80000006)"},
        {"Frame.SetResourceFormat", 1, "0x80000005", "Decode frame (0x80000005)"},
        {"Frame.SetResolutionScale", 1, "0x80000004", "Decode frame (0x80000004)"},
        {"Frame.CreateJobDecodeAndProcessFrame", 1, "0x80000003", "Decode frame (0x80000003)"},
        {"Job.Submit", 3, "0x80000002", "Decode frame (0x80000002)"}, // frame 1's decode job
        {"Job.DecodeComplete", 1, "0x80000001", "Decode frame (0x80000001)"},
        {"Job.ProcessComplete", 1, "0x8000000b", "Decode frame (0x8000000b)"},
        {"ProcessedImage.GetWidth", 1, "0x8000000c", "Decode frame (0x8000000c)"},
        {"ProcessedImage.GetHeight", 1, "0x8000000d", "Decode frame (0x8000000d)"},
        {"ProcessedImage.GetResource", 1, "0x8000000e", "Decode frame (0x8000000e)"},
        {"ProcessedImage.GetResourceType", 1, "0x8000000f", "Decode frame (0x8000000f)"},
    };
    for (const ChainFault& fault : faults) {
        SCOPED_TRACE(fault.call);
        TestDir dir;
        const QString clip = clipWith(dir, {"--size", "320x180", "--frames", "3"});
        // With times at 1 the rule is spent on frame 1, which leaves frame 2 to decode normally.
        const QJsonObject rule{{"result", fault.code}, {"after", fault.after}, {"times", 1}};
        Interactive session(clip, {}, tracedEnv(dir, {{fault.call, rule}}));
        // Raw controls in the description show that frame 0 decoded, so the fault did not strike
        // too early and the count in the table still holds.
        ASSERT_TRUE(session.description.contains("rawControls")) << session.firstLine.constData();
        const StreamedFrame failed = session.frame(1, 0);
        EXPECT_EQ(failed.line, "{\"error\":\"" + QByteArray(fault.message) + "\"}");
        // An error reply carries no pixel bytes.
        EXPECT_TRUE(failed.pixels.isEmpty());
        expectPixels(session.frame(2, 0), 320, 180);
        EXPECT_EQ(session.closeAndFinish().exitCode, 0);
        const QList<QJsonObject> trace = traceOf(dir);
        EXPECT_TRUE(unreleasedObjects(trace).isEmpty()) << unreleasedObjects(trace).join(' ').toStdString();
    }
}

TEST(FramesFailures, AFailedAdjustmentFailsTheFrameAsAnInvalidRequest)
{
    // Whatever the SDK answered and whichever message the control step had, the frame says 0x80000003.
    TestDir dir;
    const QString clip = clipWith(dir, {"--size", "320x180", "--frames", "3"});
    // The attribute narrows the rule to exposure calls: the first, for the description's frame,
    // succeeds and the second, for frame 1, fails. Its code differs from the one expected below,
    // so passing the SDK's answer through would fail the test.
    const QJsonObject rule{{"result", "0x8000000c"}, {"attribute", "expo"}, {"after", 1}, {"times", 1}};
    Interactive session(clip, {packedSettings({{"exposure", 1}})},
                        tracedEnv(dir, {{"FrameProcessingAttributes.SetFrameAttribute", rule}}));
    EXPECT_EQ(errorOf(session.frame(1, 0)), "Decode frame (0x80000003)");
    expectPixels(session.frame(2, 0), 320, 180);
    EXPECT_EQ(session.closeAndFinish().exitCode, 0);
}

struct ShapeCase {
    const char* backend; // "cpu", or "cuda" on the simulated device
    QJsonObject shapes;
    const char* error; // empty: the probe succeeds
};

TEST(FramesFailures, ProcessedImagesOfImpossibleSizesAreRefused)
{
    // The rows sit on both sides of each bound: a width of 32768 passes and 32769 is refused, as
    // is a zero side. For the device rows a 64x36 image at 8 bytes a pixel needs 18432 bytes, so a
    // reported 18431 is refused and 18432 + 16777216 = 16795648 is still accepted.
    const ShapeCase cases[] = {
        {"cpu", {{"processedImageWidth", 0}}, "Decode frame (0x80000008)"},
        {"cpu", {{"processedImageHeight", 0}}, "Decode frame (0x80000008)"},
        {"cpu", {{"processedImageWidth", 32768}}, ""},
        {"cpu", {{"processedImageWidth", 32769}}, "Decode frame (0x80000008)"},
        {"cpu", {{"processedImageHeight", 32769}}, "Decode frame (0x80000008)"},
        // Device memory: the reported size must hold the pixels and at most 16 MiB more.
        {"cuda", {{"deviceBufferExtra", 0}}, ""},
        {"cuda", {{"deviceBufferExtra", -1}}, "Decode frame (0x80000008)"},
        {"cuda", {{"deviceBufferExtra", 16777216}}, ""},
        {"cuda", {{"deviceBufferExtra", 16777217}}, "Decode frame (0x80000008)"},
    };
    for (const ShapeCase& c : cases) {
        SCOPED_TRACE(QJsonDocument(c.shapes).toJson(QJsonDocument::Compact).toStdString() + " on " + c.backend);
        TestDir dir;
        const QString clip = clipWith(dir, {"--size", "64x36", "--frames", "1"});
        RunOptions options;
        options.env = tracedEnv(dir, {{"shapes", c.shapes}});
        if (QByteArray(c.backend) == "cuda") {
            options.env.insert("TALVERO_BRAW_BACKEND", "cuda");
            options.env.insert("BRAW_STANDIN_CUDA", "Stand-in GPU");
        }
        const RunResult probe = runHelper({"--probe", clip}, options);
        // A probe answers with a single line, description or error; stopping here also keeps
        // first() below from reading an empty list.
        ASSERT_EQ(probe.lines().size(), 1) << probe.out.constData();
        if (*c.error) {
            EXPECT_EQ(probe.lines().first(), "{\"error\":\"" + QByteArray(c.error) + "\"}");
            EXPECT_EQ(probe.exitCode(), 1);
        } else {
            EXPECT_TRUE(parseReply(probe.lines().first()).contains("rawControls")) << probe.out.constData();
            EXPECT_EQ(probe.exitCode(), 0);
        }
        const QList<QJsonObject> trace = traceOf(dir);
        EXPECT_TRUE(unreleasedObjects(trace).isEmpty()) << unreleasedObjects(trace).join(' ').toStdString();
        if (QByteArray(c.backend) == "cuda" && !*c.error) {
            // The whole reported buffer is copied to the host, the padding too.
            const QList<QJsonObject> copies = argsOf(trace, "ResourceManager.CopyResource");
            ASSERT_EQ(copies.size(), 1);
            EXPECT_EQ(copies.first().value("destinationType").toString(), "cpub");
            EXPECT_EQ(copies.first().value("async"), QJsonValue(false));
            EXPECT_EQ(copies.first().value("sizeBytes").toDouble(),
                      64 * 36 * 8 + c.shapes.value("deviceBufferExtra").toDouble());
        }
    }
}

TEST(FramesFailures, JobsThatAllSucceedWithoutAnImageAreAnEmptyFrame)
{
    TestDir dir;
    const QString clip = clipWith(dir, {"--size", "64x36", "--frames", "1"});
    RunOptions options;
    // The jobs report success but the processed image never arrives, so there is no SDK code to
    // put in the message.
    options.env = tracedEnv(dir, {{"shapes", QJsonObject{{"skipProcessComplete", true}}}});
    const RunResult probe = runHelper({"--probe", clip}, options);
    EXPECT_EQ(probe.out, "{\"error\":\"Empty BRAW frame\"}\n");
    EXPECT_EQ(probe.exitCode(), 1);
    const QList<QJsonObject> trace = traceOf(dir);
    // The decode job was created, so the run got past the read, and it was not tried a second
    // time.
    EXPECT_EQ(callsNamed(trace, "Frame.CreateJobDecodeAndProcessFrame").size(), 1);
    EXPECT_TRUE(callsNamed(trace, "ProcessedImage.").isEmpty()); // no image was ever handed over
    EXPECT_TRUE(unreleasedObjects(trace).isEmpty()) << unreleasedObjects(trace).join(' ').toStdString();
}

TEST(FramesFailures, ReadJobReportedWithoutAJobFailsTheFrameAndTheNextOneDecodes)
{
    TestDir dir;
    const QString clip = clipWith(dir, {"--size", "64x36", "--frames", "2"});
    RunOptions options;
    // The second read (the first command's) succeeds without writing its out-parameter.
    options.env = tracedEnv(dir, {{"Clip.CreateJobReadFrame", QJsonObject{{"result", 0}, {"after", 1}, {"times", 1}}}});
    // Both commands ask for frame 1, so the second shows that a frame whose read failed can be
    // read again.
    options.input = "{\"frame\":1}\n{\"frame\":1,\"maxSide\":32}\n";
    const RunResult run = runHelper({clip}, options);
    // Pixel bytes may contain line ends too, so the number of pieces is not fixed. The first three
    // are reliable, because the only pixels come after the third: description, error, then the
    // header of the scaled frame.
    const QList<QByteArray> lines = run.out.split('\n');
    ASSERT_GE(lines.size(), 3);
    EXPECT_EQ(lines[1], "{\"error\":\"Read frame (0x80000005)\"}");
    // Scaling 64x36 to a longest side of 32 gives 32x18, and 32 * 18 * 8 = 4608 bytes.
    EXPECT_TRUE(lines[2].startsWith("{\"bytes\":4608,\"height\":18,\"width\":32}"));
    EXPECT_EQ(run.exitCode(), 0);
    EXPECT_TRUE(unreleasedObjects(traceOf(dir)).isEmpty());
}

TEST(FramesFailures, DeviceMemoryThatCannotBeSizedOrCopiedFailsTheFrame)
{
    struct DeviceFault {
        const char* call;
        const char* code;
        const char* message;
    };
    // A size or context that cannot be read is no size at all: 0x80000008, whatever the SDK answered.
    const DeviceFault faults[] = {
        {"ProcessedImage.GetResourceContextAndCommandQueue", "0x80000009", "Decode frame (0x80000008)"},
        {"ProcessedImage.GetResourceSizeBytes", "0x80000009", "Decode frame (0x80000008)"},
        {"ResourceManager.CopyResource", "0x80000009", "Decode frame (0x80000009)"},
    };
    for (const DeviceFault& fault : faults) {
        SCOPED_TRACE(fault.call);
        TestDir dir;
        const QString clip = clipWith(dir, {"--size", "320x180", "--frames", "3"});
        // The description's frame also goes through device memory, so its call is let through and
        // frame 1 takes the fault.
        ChildEnv env = tracedEnv(dir, {{fault.call, QJsonObject{{"result", fault.code}, {"after", 1}, {"times", 1}}}});
        env.insert("TALVERO_BRAW_BACKEND", "cuda");
        env.insert("BRAW_STANDIN_CUDA", "Stand-in GPU");
        Interactive session(clip, {}, env);
        EXPECT_EQ(errorOf(session.frame(1, 0)), fault.message);
        expectPixels(session.frame(2, 0), 320, 180);
        EXPECT_EQ(session.closeAndFinish().exitCode, 0);
    }
}

} // namespace
