// The clip's path as the sound input: ffmpeg must read the file that was opened, whatever its name looks like.
#include "encoder/commandanalysis.h"

#include <gtest/gtest.h>

// A relative path with a colon anywhere gets the file: prefix, even when a slash comes first,
// while the absolute paths go unchanged.
TEST(EncoderSoundInput, NamesFfmpegCouldReadAsSomethingElseGoAsFileUrls)
{
    // A name that already starts with file: is prefixed again, because ffmpeg strips one prefix
    // and opens what is left. A lone "-" would mean standard input, but "-take.braw" is an
    // ordinary name.
    const struct {
        const char* clipPath;
        const char* soundInput;
    } cases[] = {
        {"A001.braw", "A001.braw"},
        {"takes/A001.braw", "takes/A001.braw"},
        {"/media/card/A001.braw", "/media/card/A001.braw"},
        {"/media/concat:card/A001.braw", "/media/concat:card/A001.braw"},
        {"concat:a.braw|b.braw", "file:concat:a.braw|b.braw"},
        {"subfile,,start,0,end,0,,:a.braw", "file:subfile,,start,0,end,0,,:a.braw"},
        {"subfile,x/:a.braw", "file:subfile,x/:a.braw"},
        {"takes/12:30.braw", "file:takes/12:30.braw"},
        {"file:a.braw", "file:file:a.braw"},
        {"-", "file:-"},
        {"-take.braw", "-take.braw"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(soundInputPath(c.clipPath).toStdString(), c.soundInput) << c.clipPath;
}

TEST(EncoderSoundInput, OnlyTheSoundInputChanges)
{
    QStringList command{"brawhelper", "--ffmpeg", "camera",        "-y", "-i", "concat:a.braw", "-map", "0:v",
                        "-map",       "0:a",      "concat:out.mov"};
    const CommandInput input = findInput(command);
    const QStringList args = pipeArguments(analyseCommand(input, 10, 24), input.clipPath, 64, 36);
    // The piped frames become input 0 and the clip input 1, so 0:v stays while 0:a turns into 1:a.
    // The output keeps its concat: name without a prefix.
    EXPECT_EQ(args.join(' ').toStdString(), "-y -f rawvideo -pixel_format rgba64le -video_size 64x36 -framerate 24 -i "
                                            "pipe:0 -i file:concat:a.braw -map 0:v -map 1:a concat:out.mov");
}
