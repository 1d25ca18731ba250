// A clip whose relative name ffmpeg could read as a protocol still gives its own sound to the film.
#include "tests/support/encoder_support.h"

#include <gtest/gtest.h>

// Each round writes a clip under such a name, has the helper's encoder mode turn it into a ProRes
// film with PCM sound, and asks ffprobe what the film holds.
TEST(EncoderSoundInput, ARelativeNameThatLooksLikeAProtocolIsReadAsTheFile)
{
    for (const char* name : {"concat:x.braw", "subfile,,start,0,end,0,,:x.braw", "file:x.braw"}) {
        SCOPED_TRACE(name);
        TestDir dir;
        makeClip(dir, {"--size", "160x90", "--frames", "12", "--fps", "24", "--audio"}, name);
        RunOptions options;
        // The helper gets the bare name, which resolves only because the run starts in the clip's
        // own directory; a path in front would hide the prefix.
        options.workDir = dir.root();
        options.timeoutMs = 180000;
        const RunResult r =
            runHelper({"--ffmpeg", "camera", "-hide_banner", "-loglevel", "error", "-y", "-i", name, "-map", "0:v",
                       "-map", "0:a", "-c:v", "prores_ks", "-c:a", "pcm_s16le", "film.mov"},
                      options);
        ASSERT_EQ(r.exitCode(), 0) << r.err.constData();
        const QByteArray streams = runTool(
            "ffprobe", {"-v", "error", "-show_entries", "stream=codec_type", "-of", "csv=p=0", dir.path("film.mov")});
        EXPECT_EQ(streams, "video\naudio\n");
        const double duration = runTool("ffprobe", {"-v", "error", "-select_streams", "a:0", "-show_entries",
                                                    "stream=duration", "-of", "csv=p=0", dir.path("film.mov")})
                                    .trimmed()
                                    .toDouble();
        // 12 frames at 24 per second last 0.5 s; text that is no number would read as 0 and miss
        // it.
        EXPECT_NEAR(duration, 0.5, 0.05);
    }
}
