// What the first decoded frame adds to the clip description: its metadata and the frame RAW controls.
#include "tests/support/frames_support.h"
#include "tests/support/programs.h"
#include "tests/support/replies.h"

namespace
{

TEST(FramesDescription, FirstLineCarriesFrameMetadataAndRawControls)
{
    TestDir dir;
    const QString clip = clipWith(dir, {"--size", "640x360", "--frames", "5"}, {{"kelvin", 4300}, {"iso", 1600}});
    Interactive session(clip);
    const QJsonObject& description = session.description;

    const QJsonObject metadata = description.value("frameMetadata").toObject();
    EXPECT_EQ(metadata.value("timecode").toString(), "01:00:00:00") << session.firstLine.constData();
    EXPECT_EQ(metadata, clipInfo(clip).value("frameMetadata").toObject());

    const QJsonObject controls = description.value("rawControls").toObject();
    EXPECT_EQ(controls.keys(), (QStringList{"exposure", "iso", "kelvin", "tint"}));
    const QJsonObject kelvin = controls.value("kelvin").toObject();
    EXPECT_EQ(kelvin.value("value").toDouble(), 4300);
    EXPECT_TRUE(kelvin.contains("min") && kelvin.contains("max"));
    EXPECT_EQ(kelvin.value("readonly"), QJsonValue(false));
    const QJsonObject iso = controls.value("iso").toObject();
    EXPECT_EQ(iso.value("value").toDouble(), 1600);
    EXPECT_EQ(iso.value("choices").toArray(), clipInfo(clip).value("isoChoices").toArray());

    // A later frame decodes under the same session; the probe describes the clip byte for byte alike.
    expectPixels(session.frame(4, 0), 640, 360);
    EXPECT_EQ(session.closeAndFinish().exitCode, 0);
    const RunResult probe = runHelper({"--probe", clip});
    EXPECT_EQ(probe.exitCode(), 0);
    ASSERT_FALSE(probe.lines().isEmpty());
    EXPECT_EQ(probe.lines().first(), session.firstLine);
}

TEST(FramesDescription, MetadataIsTakenOnceFromTheFirstFrameThatHasAnIterator)
{
    TestDir dir;
    const QString clip = clipWith(dir, {"--size", "320x180", "--frames", "4"});
    // The first frame has no iterator to give: no "frameMetadata" in the first line, and the next frame read
    // tries again; once captured, no frame asks again.
    const QJsonObject faults{{"Frame.GetMetadataIterator", QJsonObject{{"result", "0x80000008"}, {"times", 1}}}};
    Interactive session(clip, {}, tracedEnv(dir, faults));
    EXPECT_FALSE(session.description.contains("frameMetadata")) << session.firstLine.constData();
    EXPECT_TRUE(session.description.contains("rawControls"));
    expectPixels(session.frame(1, 0), 320, 180);
    expectPixels(session.frame(2, 0), 320, 180);
    EXPECT_EQ(session.closeAndFinish().exitCode, 0);

    const QList<QJsonObject> trace = traceOf(dir);
    EXPECT_EQ(callsNamed(trace, "Frame.GetMetadataIterator").size(), 2);
    EXPECT_EQ(callsNamed(trace, "Frame.CloneFrameProcessingAttributes").size(), 3);
    EXPECT_TRUE(unreleasedObjects(trace).isEmpty()) << unreleasedObjects(trace).join(' ').toStdString();
}

TEST(FramesDescription, RawControlsAreReportedOnceBeforeAnyAdjustment)
{
    TestDir dir;
    const QString clip = clipWith(dir, {"--size", "320x180", "--frames", "3"}, {{"kelvin", 3000}});
    Interactive session(clip, {packedSettings({{"mode", "film"}, {"temperature", 100}})}, tracedEnv(dir));
    EXPECT_EQ(session.description.value("rawControls").toObject().value("kelvin").toObject().value("value"),
              QJsonValue(3000));
    expectPixels(session.frame(2, 0), 320, 180);
    EXPECT_EQ(session.closeAndFinish().exitCode, 0);

    // ISO is not adjusted, so only the report reads its range: once, on the first frame of the two.
    const QList<QJsonObject> trace = traceOf(dir);
    const QList<QJsonObject> reads = argsOf(trace, "FrameProcessingAttributes.GetFrameAttributeRange");
    qsizetype isoReads = 0;
    for (const QJsonObject& args : reads)
        isoReads += args.value("attribute").toString() == "fiso";
    EXPECT_EQ(isoReads, 1);
}

} // namespace
