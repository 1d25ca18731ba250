// The clip description in the probe reply: its keys, facts, allowed values, audio and failed reads.
#include "tests/support/replies.h"
#include "tests/support/session_support.h"
#include "tests/support/trace.h"

#include <gtest/gtest.h>

namespace
{

// Probes the clip once in "camera" mode and returns the parsed reply. Both checks are non-fatal,
// so a failed run still hands its reply to the caller, whose own comparisons then fail too.
QJsonObject probed(const TestDir& dir, const QString& clip, const QString& faults = {})
{
    ChildEnv env;
    // No faults leaves the variable unset, whereas the text "{}" sets it to an object that names
    // no fault.
    if (!faults.isEmpty())
        env.insert("BRAW_STANDIN_FAULTS", faults);
    const TracedRun r = runTraced(dir, {"--probe", clip, "camera"}, env);
    EXPECT_EQ(r.run.exitCode(), 0) << r.run.out.toStdString();
    // Holds for every probe, so the runs with injected failures must also release each object they
    // obtained.
    EXPECT_EQ(unreleasedObjects(r.trace), QStringList());
    return r.reply;
}

} // namespace

TEST(SessionDescription, HoldsTheClipsFactsAndRecordedLook)
{
    TestDir dir;
    const QString clip = describedClip(dir,
                                       {{"camera", "Test Camera 4.6K"},
                                        {"gamma", "Blackmagic Design Video"},
                                        {"gammas", QJsonArray{"Blackmagic Design Video", "Blackmagic Design Film"}},
                                        {"gamut", "Rec.709"},
                                        {"gamuts", QJsonArray{"Rec.709", "Blackmagic Design"}},
                                        {"lutMode", "Embedded"},
                                        {"generation", 4}},
                                       {"--fps", "23.976", "--size", "96x54", "--frames", "3", "--audio"});
    const QJsonObject info = probed(dir, clip);
    // Presence is checked apart from the values, since value() gives Undefined for a missing key.
    // For "gyro" this is the only check here.
    for (const char* key : {"backend", "device", "width", "height", "fps", "frames", "camera", "gamma", "gamut",
                            "generation", "gammas", "gamuts", "lutMode", "audio", "outputGamma", "gyro"})
        EXPECT_TRUE(info.contains(key)) << key;
    EXPECT_EQ(info.value("backend"), QJsonValue("cpu"));
    EXPECT_EQ(info.value("device"), QJsonValue(""));
    EXPECT_EQ(info.value("width"), QJsonValue(96));
    EXPECT_EQ(info.value("height"), QJsonValue(54));
    // The rate passes through a float, and JSON numbers compare exactly: 23.976f widened to double
    // is about 23.97599983, which does not equal the double 23.976.
    EXPECT_EQ(info.value("fps"), QJsonValue(double(23.976f)));
    EXPECT_EQ(info.value("frames"), QJsonValue(3));
    EXPECT_EQ(info.value("camera"), QJsonValue("Test Camera 4.6K"));
    EXPECT_EQ(info.value("gamma"), QJsonValue("Blackmagic Design Video"));
    EXPECT_EQ(info.value("gammas"), QJsonValue(QJsonArray{"Blackmagic Design Video", "Blackmagic Design Film"}));
    EXPECT_EQ(info.value("gamut"), QJsonValue("Rec.709"));
    EXPECT_EQ(info.value("gamuts"), QJsonValue(QJsonArray{"Rec.709", "Blackmagic Design"}));
    EXPECT_EQ(info.value("lutMode"), QJsonValue("Embedded"));
    EXPECT_EQ(info.value("generation"), QJsonValue(4));
    EXPECT_EQ(info.value("audio"), QJsonValue(true));
    // In "camera" mode the output gamma is the one recorded in the clip, so it equals "gamma"
    // above.
    EXPECT_EQ(info.value("outputGamma"), QJsonValue("Blackmagic Design Video"));
}

TEST(SessionDescription, ReadsThatFailGiveEmptyValuesAndOpenGoesOn)
{
    TestDir dir;
    const QString clip = makeClip(dir, {"--size", "64x36", "--frames", "2"});
    // A failed read must not fail the probe; it leaves an empty value of the key's own kind: false
    // for audio, "" for the camera, null for the gamut and [] for the lists. The null must be
    // present in the reply, as a missing key would be Undefined and differ from it. The list
    // counts test a bound: 128 still gives the four names, while 129 gives an empty list, not a
    // shortened one.
    const struct {
        QString faults;
        const char* key;
        QJsonValue value;
    } cases[] = {
        {"{}", "audio", false},
        {R"({"Clip.QueryInterface":{"iid":"ClipAudio","result":"0x80000004"}})", "audio", false},
        {R"({"Clip.GetCameraType":"0x80000008"})", "camera", ""},
        {R"({"ClipProcessingAttributes.GetClipAttribute":{"attribute":"gamt","result":"0x80000008"}})", "gamut",
         QJsonValue()},
        {R"({"shapes":{"clipListCount":{"gama":129}}})", "gammas", QJsonArray()},
        {R"({"shapes":{"clipListCount":{"gamt":0}}})", "gamuts", QJsonArray()},
        {R"({"shapes":{"clipListCount":{"gamt":128}}})", "gamuts",
         QJsonArray{"Blackmagic Design", "Rec.709", "Rec.2020", "DCI-P3"}},
        {R"({"ClipProcessingAttributes.GetClipAttributeList":{"attribute":"gamt","result":"0x80000008"}})", "gamuts",
         QJsonArray()},
        {R"({"ClipProcessingAttributes.GetClipAttributeList":{"attribute":"gamt","after":1}})", "gamuts", QJsonArray()},
    };
    // Each case is a fresh process with its own faults, so none carries over to the next.
    for (const auto& c : cases) {
        const QJsonObject info = probed(dir, clip, c.faults);
        EXPECT_EQ(info.value(c.key), c.value) << c.faults.toStdString();
    }
}

TEST(SessionDescription, AudioIsWhatTheAudioQueryAnswers)
{
    TestDir dir;
    // The two clips share a folder and differ only in --audio, so they need separate names.
    const QString withSound = makeClip(dir, {"--size", "64x36", "--frames", "2", "--audio"}, "sound.braw");
    const QString silent = makeClip(dir, {"--size", "64x36", "--frames", "2"}, "silent.braw");
    // The middle row refuses the audio query on the clip that has sound: the reply must then be
    // false, so it follows the query and not the clip's contents.
    const struct {
        QString clip;
        QString faults;
        bool audio;
    } cases[] = {
        {withSound, {}, true},
        {withSound, R"({"Clip.QueryInterface":{"iid":"ClipAudio","result":"0x80000004"}})", false},
        {silent, {}, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(probed(dir, c.clip, c.faults).value("audio"), QJsonValue(c.audio)) << c.faults.toStdString();
}
