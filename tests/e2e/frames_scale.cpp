// The decode scale chosen for each long-side limit on a 6144-pixel-wide clip, and the size that comes back.
#include "tests/support/frames_support.h"

namespace
{

struct ScaleRow {
    int maxSide;
    const char* scale; // as the trace writes SetResolutionScale
    int width;
    int height;
};

TEST(FramesScale, DecodesAtTheSmallestScaleThatCoversMaxSide)
{
    TestDir dir;
    const QString clip = clipWith(dir, {"--size", "6144x3456", "--frames", "2"});
    Interactive session(clip, {}, tracedEnv(dir));
    // m = 6144: m/2 = 3072, m/4 = 1536, m/8 = 768.
    const ScaleRow rows[] = {
        {128, "eith", 128, 72},    {768, "eith", 768, 432},    {769, "qrtr", 769, 432},    {800, "qrtr", 800, 450},
        {1536, "qrtr", 1536, 864}, {1920, "half", 1920, 1080}, {3072, "half", 3072, 1728}, {3073, "full", 3073, 1728},
        {0, "full", 6144, 3456},   {-5, "full", 6144, 3456},
    };
    for (const ScaleRow& row : rows) {
        SCOPED_TRACE(row.maxSide);
        expectPixels(session.frame(1, row.maxSide), row.width, row.height);
        const QList<QJsonObject> scales = argsOf(traceOf(dir), "Frame.SetResolutionScale");
        ASSERT_FALSE(scales.isEmpty());
        EXPECT_EQ(scales.last().value("scale").toString(), row.scale);
    }
    EXPECT_EQ(session.closeAndFinish().exitCode, 0);
    // The description's own frame: 256 pixels, decoded at an eighth.
    EXPECT_EQ(argsOf(traceOf(dir), "Frame.SetResolutionScale").first().value("scale").toString(), "eith");
}

TEST(FramesScale, FramesOutsideTheClipAreRefusedAndTheNextOneDecodes)
{
    TestDir dir;
    const QString clip = clipWith(dir, {"--size", "320x180", "--frames", "3"});
    Interactive session(clip);
    EXPECT_EQ(errorOf(session.frame(3, 0)), "BRAW frame outside source");
    EXPECT_EQ(errorOf(session.frame(-1, 0)), "BRAW frame outside source");
    expectPixels(session.frame(2, 100), 100, 56);
    EXPECT_EQ(session.closeAndFinish().exitCode, 0);
}

} // namespace
