// The encoder bridge's command analysis: command lines against the rewritten list and the plan's numbers.
#include "encoder/commandanalysis.h"

#include <gtest/gtest.h>

#include <limits>
#include <stdexcept>

namespace
{

// Splits at blanks only and knows no quoting, so an argument that holds a blank cannot be written
// this way; such a case has to build its QStringList itself.
QStringList words(const char* text)
{
    return QString::fromUtf8(text).split(QLatin1Char(' '), Qt::SkipEmptyParts);
}

// brawhelper's command line: program path, "--ffmpeg", the settings string, then ffmpeg's list.
QStringList commandLine(const char* ffmpegArgs, const char* settings = "camera")
{
    return QStringList{"brawhelper", "--ffmpeg", settings} + words(ffmpegArgs);
}

// The plan and the rewritten list of one run, kept together so that a test can check that they
// agree.
struct Analysed {
    CommandAnalysis analysis;
    QStringList args;
};

// Takes a command through the three steps in their order: findInput needs the command line alone,
// analyseCommand also the clip's frame count and rate, and pipeArguments the finished plan and the
// first image's size. An exception of any step reaches the test.
Analysed analyse(const QStringList& ffmpegArgs, int64_t frameCount, float rate, int width = 1920, int height = 1080)
{
    const CommandInput input = findInput(QStringList{"brawhelper", "--ffmpeg", "camera"} + ffmpegArgs);
    Analysed result;
    result.analysis = analyseCommand(input, frameCount, rate);
    // The image size enters only here, so no number of the plan can depend on it.
    result.args = pipeArguments(result.analysis, input.clipPath, width, height);
    return result;
}

// The same for a command written as one text, split at its blanks.
Analysed analyse(const char* ffmpegArgs, int64_t frameCount, float rate, int width = 1920, int height = 1080)
{
    return analyse(words(ffmpegArgs), frameCount, rate, width, height);
}

// Runs a step and returns the message of its std::runtime_error, or "no failure", which no case
// expects. Other exceptions pass through and fail the test.
std::string failureOf(const std::function<void()>& run)
{
    try {
        run();
    } catch (const std::runtime_error& error) {
        return error.what();
    }
    return "no failure";
}

TEST(EncoderAnalysis, WorkedExample)
{
    // Traced: the seek gives frame 2.5 x 24 = 60, and 940 of the 1000 frames are left. The
    // duration needs 10 x 24 = 240 frames and one more, 241, which is fewer, so it sets the limit.
    const Analysed r = analyse("-y -ss 2.5 -i A001.braw -t 10 -vf scale=1920:1080 -map 0:v -map 0:a -c:v prores_ks "
                               "out.mov",
                               1000, 24, 1920, 1080);
    // The clip's seek is gone from the pipe, whose first image is already the sought one. As the
    // clip's sound is mapped, the clip is opened again as input 1, with the seek in front of it in
    // nine decimals, and "0:a" becomes "1:a" while "0:v" stays with the pipe.
    EXPECT_EQ(r.args, words("-y -f rawvideo -pixel_format rgba64le -video_size 1920x1080 -framerate 24 -i pipe:0 "
                            "-ss 2.500000000 -i A001.braw -t 10 -vf scale=1920:1080 -map 0:v -map 1:a -c:v "
                            "prores_ks out.mov"));
    EXPECT_EQ(r.analysis.startSeconds, 2.5);
    EXPECT_EQ(r.analysis.pipeRate, 24);
    EXPECT_EQ(r.analysis.firstFrame, 60);
    EXPECT_EQ(r.analysis.frameLimit, 241);
    // The longer side of the scale filter's 1920x1080.
    EXPECT_EQ(r.analysis.maxSide, 1920);
}

TEST(EncoderAnalysis, FindsTheClipAndTheSettings)
{
    const CommandInput input = findInput(commandLine("-y -i clip.braw -i other.wav out.mov", "raw6:abc"));
    EXPECT_EQ(input.settings, "raw6:abc");
    EXPECT_EQ(input.clipPath, "clip.braw");
    // Counted in ffmpeg's own list, without the three leading arguments: "-y" is 0 and the first
    // "-i" is 1. The second "-i" does not move it.
    EXPECT_EQ(input.inputIndex, 1);
    // The settings position is never part of ffmpeg's list, whatever it holds.
    EXPECT_EQ(findInput(commandLine("-i c.braw o.mov", "-i")).encoderArgs, words("-i c.braw o.mov"));
    // Empty settings are accepted and keep their place, so the arguments after them do not shift.
    EXPECT_EQ(findInput({"brawhelper", "--ffmpeg", "", "-i", "c.braw"}).settings, "");
}

TEST(EncoderAnalysis, MissingInput)
{
    // An input needs "-i", in lower case, after the settings and with a value behind it. Each case
    // breaks one of these conditions, the shortest by having no list at all.
    const QStringList cases[] = {
        {"brawhelper", "--ffmpeg"},
        {"brawhelper", "--ffmpeg", "camera"},
        {"brawhelper", "--ffmpeg", "-i", "clip.braw"}, // "-i" is the settings string here
        commandLine("-y out.mov"),
        commandLine("-y out.mov -i"),
        commandLine("-I clip.braw out.mov"),
    };
    for (const QStringList& arguments : cases)
        EXPECT_EQ(failureOf([&] { findInput(arguments); }), "Missing BRAW input") << arguments.join(' ').toStdString();
}

// One command with the clip's length and rate, and what the analysis must make of it. The numbers
// stand in the order of the last four fields at the end of each case.
struct Case {
    const char* name;
    const char* ffmpegArgs;
    int64_t frameCount;
    float rate;
    const char* expected; // the rewritten list, with a 640x360 first image
    // The clip's seek as it was read, not bounded to the clip: "-ss -3" stays -3 and "-ss 60"
    // stays 60 on a clip of 100 frames.
    double startSeconds;
    // Bounded to the clip, unlike startSeconds: 0 for a seek before the start, the last frame for
    // one past the end.
    int64_t firstFrame;
    // How many frames to send, counted from firstFrame. A frame option's 0 or negative number is
    // kept as it is, so this can be below 1.
    int64_t frameLimit;
    // 0 stands for no limit, that is, full size.
    int32_t maxSide;
};

// The frame limit is the smallest of what is left after the first frame, the frame option, and the
// duration in frames, rounded up, plus one. For "-t 0.3" at 24 that is 7.2, so 8 + 1 = 9. An
// output seek is added before rounding: "-ss 0.5 -t 0.25" needs 0.75 x 24 = 18, so 19. With a
// frame option its frames are added instead: "-ss 1 -frames:v 5" gives 24 + 5 = 29, but 0 frames
// stay 0. With several outputs the largest need counts.
const Case kCases[] = {
    {"no seek", "-i c.braw o.mov", 100, 24,
     "-f rawvideo -pixel_format rgba64le -video_size 640x360 -framerate 24 -i pipe:0 o.mov", 0, 0, 100, 0},
    {"output seek stays for ffmpeg", "-i c.braw -ss 2 o.mov", 100, 24,
     "-f rawvideo -pixel_format rgba64le -video_size 640x360 -framerate 24 -i pipe:0 -ss 2 o.mov", 0, 0, 100, 0},
    {"input seek in ffmpeg's clock syntax", "-ss 00:00:05 -i c.braw -map 0:a o.mov", 100, 10,
     "-f rawvideo -pixel_format rgba64le -video_size 640x360 -framerate 10 -i pipe:0 -ss 5.000000000 -i c.braw -map "
     "1:a o.mov",
     5, 50, 50, 0},
    {"negative seek: frame 0, no seek for the audio", "-ss -3 -i c.braw -map 0:a o.mov", 100, 24,
     "-f rawvideo -pixel_format rgba64le -video_size 640x360 -framerate 24 -i pipe:0 -i c.braw -map 1:a o.mov", -3, 0,
     100, 0},
    {"seek past the end", "-ss 60 -i c.braw o.mov", 100, 24,
     "-f rawvideo -pixel_format rgba64le -video_size 640x360 -framerate 24 -i pipe:0 o.mov", 60, 99, 1, 0},
    {"seek on a frame boundary stays on it", "-ss 2.2 -i c.braw o.mov", 100, 25,
     "-f rawvideo -pixel_format rgba64le -video_size 640x360 -framerate 25 -i pipe:0 o.mov", 2.2, 55, 45, 0},
    {"seek between frames rounds up", "-ss 0.01 -i c.braw o.mov", 100, 24,
     "-f rawvideo -pixel_format rgba64le -video_size 640x360 -framerate 24 -i pipe:0 o.mov", 0.01, 1, 99, 0},
    {"frames:v limits", "-i c.braw -frames:v 7 o.mov", 100, 24,
     "-f rawvideo -pixel_format rgba64le -video_size 640x360 -framerate 24 -i pipe:0 -frames:v 7 o.mov", 0, 0, 7, 0},
    {"frames:v 0 sends nothing", "-i c.braw -frames:v 0 o.mov", 100, 24,
     "-f rawvideo -pixel_format rgba64le -video_size 640x360 -framerate 24 -i pipe:0 -frames:v 0 o.mov", 0, 0, 0, 0},
    {"frames:v negative", "-i c.braw -frames:v -4 o.mov", 100, 24,
     "-f rawvideo -pixel_format rgba64le -video_size 640x360 -framerate 24 -i pipe:0 -frames:v -4 o.mov", 0, 0, -4, 0},
    {"frames:v that is no integer counts as 0", "-i c.braw -frames:v 2.5 o.mov", 100, 24,
     "-f rawvideo -pixel_format rgba64le -video_size 640x360 -framerate 24 -i pipe:0 -frames:v 2.5 o.mov", 0, 0, 0, 0},
    {"t 0 gives one frame", "-i c.braw -t 0 o.mov", 100, 24,
     "-f rawvideo -pixel_format rgba64le -video_size 640x360 -framerate 24 -i pipe:0 -t 0 o.mov", 0, 0, 1, 0},
    {"t before the input counts too", "-t 1 -i c.braw o.mov", 100, 24,
     "-t 1 -f rawvideo -pixel_format rgba64le -video_size 640x360 -framerate 24 -i pipe:0 o.mov", 0, 0, 25, 0},
    {"t rounds a fraction of a frame up", "-i c.braw -t 0.3 o.mov", 100, 24,
     "-f rawvideo -pixel_format rgba64le -video_size 640x360 -framerate 24 -i pipe:0 -t 0.3 o.mov", 0, 0, 9, 0},
    // Unlike the seek, the duration has no slack: 2.2 x 25 lands a hair above 55.
    {"t a hair above a whole number", "-i c.braw -t 2.2 o.mov", 100, 25,
     "-f rawvideo -pixel_format rgba64le -video_size 640x360 -framerate 25 -i pipe:0 -t 2.2 o.mov", 0, 0, 57, 0},
    // As in ffmpeg, the last of an output's repeated options wins.
    {"the last of repeated options counts",
     "-i c.braw -frames:v 30 -t 2 -vf hflip -frames:v 2 -t 0 -vf scale=320:180 o.mov", 100, 24,
     "-f rawvideo -pixel_format rgba64le -video_size 640x360 -framerate 24 -i pipe:0 -frames:v 30 -t 2 -vf hflip "
     "-frames:v 2 -t 0 -vf scale=320:180 o.mov",
     0, 0, 1, 0},
    {"the first -vf without a plain scale: full size", "-i c.braw -vf scale=-2:720 o.mov", 100, 24,
     "-f rawvideo -pixel_format rgba64le -video_size 640x360 -framerate 24 -i pipe:0 -vf scale=-2:720 o.mov", 0, 0, 100,
     0},
    // ffmpeg's own counts start after an output seek: the frames it drops first come on top.
    {"output seek and duration", "-i c.braw -ss 0.5 -t 0.25 o.mov", 100, 24,
     "-f rawvideo -pixel_format rgba64le -video_size 640x360 -framerate 24 -i pipe:0 -ss 0.5 -t 0.25 o.mov", 0, 0, 19,
     0},
    {"output seek and frames:v", "-i c.braw -ss 1 -frames:v 5 o.mov", 100, 24,
     "-f rawvideo -pixel_format rgba64le -video_size 640x360 -framerate 24 -i pipe:0 -ss 1 -frames:v 5 o.mov", 0, 0, 29,
     0},
    {"output seek and frames:v 0", "-i c.braw -ss 1 -frames:v 0 o.mov", 100, 24,
     "-f rawvideo -pixel_format rgba64le -video_size 640x360 -framerate 24 -i pipe:0 -ss 1 -frames:v 0 o.mov", 0, 0, 0,
     0},
    {"input and output seek", "-ss 1 -i c.braw -ss 0.5 -t 1 o.mov", 100, 24,
     "-f rawvideo -pixel_format rgba64le -video_size 640x360 -framerate 24 -i pipe:0 -ss 0.5 -t 1 o.mov", 1, 24, 37, 0},
    {"t longer than the clip", "-i c.braw -t 100 o.mov", 100, 24,
     "-f rawvideo -pixel_format rgba64le -video_size 640x360 -framerate 24 -i pipe:0 -t 100 o.mov", 0, 0, 100, 0},
    {"t and frames:v: t smaller", "-i c.braw -frames:v 50 -t 1 o.mov", 100, 24,
     "-f rawvideo -pixel_format rgba64le -video_size 640x360 -framerate 24 -i pipe:0 -frames:v 50 -t 1 o.mov", 0, 0, 25,
     0},
    {"t and frames:v: frames:v smaller", "-i c.braw -t 1 -frames:v 3 o.mov", 100, 24,
     "-f rawvideo -pixel_format rgba64le -video_size 640x360 -framerate 24 -i pipe:0 -t 1 -frames:v 3 o.mov", 0, 0, 3,
     0},
    {"23.976 stored in single precision", "-i c.braw o.mov", 100, 23.976f,
     "-f rawvideo -pixel_format rgba64le -video_size 640x360 -framerate 23.97602397602398 -i pipe:0 o.mov", 0, 0, 100,
     0},
    {"no common rate close by", "-ss 1 -i c.braw o.mov", 100, 47.952f,
     "-f rawvideo -pixel_format rgba64le -video_size 640x360 -framerate 47.95199966430664 -i pipe:0 o.mov", 1, 48, 52,
     0},
    {"scale filter sets the long side", "-i c.braw -vf scale=720:1280 o.mov", 100, 24,
     "-f rawvideo -pixel_format rgba64le -video_size 640x360 -framerate 24 -i pipe:0 -vf scale=720:1280 o.mov", 0, 0,
     100, 1280},
    {"a filter before the scale: full size", "-i c.braw -vf crop=1080:1920,scale=720:1280 o.mov", 100, 24,
     "-f rawvideo -pixel_format rgba64le -video_size 640x360 -framerate 24 -i pipe:0 -vf crop=1080:1920,scale=720:1280 "
     "o.mov",
     0, 0, 100, 0},
    {"an output without a scale needs full size", "-i c.braw -vf scale=320:180 a.mov b.mov", 100, 24,
     "-f rawvideo -pixel_format rgba64le -video_size 640x360 -framerate 24 -i pipe:0 -vf scale=320:180 a.mov b.mov", 0,
     0, 100, 0},
    {"a filter graph: full size", "-i c.braw -filter_complex [0:v]scale=320:180 o.mov", 100, 24,
     "-f rawvideo -pixel_format rgba64le -video_size 640x360 -framerate 24 -i pipe:0 -filter_complex "
     "[0:v]scale=320:180 o.mov",
     0, 0, 100, 0},
    {"filter without scale: full size", "-i c.braw -vf hflip o.mov", 100, 24,
     "-f rawvideo -pixel_format rgba64le -video_size 640x360 -framerate 24 -i pipe:0 -vf hflip o.mov", 0, 0, 100, 0},
    {"audio references move to the clip input", "-i c.braw -map 0:v -map 0:a:0 -map 0:a? -c:a:0 aac o.mov", 100, 24,
     "-f rawvideo -pixel_format rgba64le -video_size 640x360 -framerate 24 -i pipe:0 -i c.braw -map 0:v -map 1:a:0 "
     "-map 1:a? -c:a:0 aac o.mov",
     0, 0, 100, 0},
    // A filter graph's label of the clip's sound names the sound input; other references stay on the pipe.
    {"filter graph sound labels and other references", "-i c.braw -filter_complex [0:a]volume=2 -map 0 o.mov", 100, 24,
     "-f rawvideo -pixel_format rgba64le -video_size 640x360 -framerate 24 -i pipe:0 -i c.braw -filter_complex "
     "[1:a]volume=2 -map 0 o.mov",
     0, 0, 100, 0},
    {"filter graph sound label with a further input",
     "-i c.braw -i m.wav -lavfi [0:a:0][1:a]amix[a];[0:v]hflip[v] -map [v] -map [a] o.mov", 100, 24,
     "-f rawvideo -pixel_format rgba64le -video_size 640x360 -framerate 24 -i pipe:0 -i m.wav -i c.braw -lavfi "
     "[2:a:0][1:a]amix[a];[0:v]hflip[v] -map [v] -map [a] o.mov",
     0, 0, 100, 0},
    // A last "-i" with nothing after it names no input (ffmpeg refuses it): the sound input goes after the clip.
    {"a last -i without a file", "-i c.braw -map 0:a o.mov -i", 100, 24,
     "-f rawvideo -pixel_format rgba64le -video_size 640x360 -framerate 24 -i pipe:0 -i c.braw -map 1:a o.mov -i", 0, 0,
     100, 0},
    {"only the first input is rewritten", "-y -i c.braw -i music.wav -map 0:v -map 1:a o.mov", 100, 24,
     "-y -f rawvideo -pixel_format rgba64le -video_size 640x360 -framerate 24 -i pipe:0 -i music.wav -map 0:v -map "
     "1:a o.mov",
     0, 0, 100, 0},
    // The clip's sound comes last, so that every other input keeps its number.
    {"several inputs with clip audio", "-i c.braw -i music.wav -map 0:a -map 1:a o.mov", 100, 24,
     "-f rawvideo -pixel_format rgba64le -video_size 640x360 -framerate 24 -i pipe:0 -i music.wav -i c.braw -map 2:a "
     "-map 1:a o.mov",
     0, 0, 100, 0},
    {"several inputs, a seek and a duration of the clip's own",
     "-ss 1 -t 2 -i c.braw -loop 1 -i logo.png -filter_complex [0:v][1:v]overlay -map 0:a -shortest o.mov", 100, 24,
     "-t 2 -f rawvideo -pixel_format rgba64le -video_size 640x360 -framerate 24 -i pipe:0 -loop 1 -i logo.png -ss "
     "1.000000000 -t 2 -i c.braw -filter_complex [0:v][1:v]overlay -map 2:a -shortest o.mov",
     1, 24, 49, 0},
    // Another input's seek and duration belong to that input.
    {"a second input's seek is no output seek", "-i c.braw -ss 1 -t 1 -i music.wav -t 0.5 o.mov", 100, 24,
     "-f rawvideo -pixel_format rgba64le -video_size 640x360 -framerate 24 -i pipe:0 -ss 1 -t 1 -i music.wav -t 0.5 "
     "o.mov",
     0, 0, 13, 0},
    {"repeated input seeks: the last counts and all go", "-ss 3 -ss 1 -i c.braw o.mov", 100, 24,
     "-f rawvideo -pixel_format rgba64le -video_size 640x360 -framerate 24 -i pipe:0 o.mov", 1, 24, 76, 0},
    // The pipe starts at the seek, so the clip's own stop time becomes the time after it.
    {"input stop time with a seek", "-ss 1 -to 2.5 -i c.braw -map 0:a o.mov", 100, 24,
     "-to 1.500000000 -f rawvideo -pixel_format rgba64le -video_size 640x360 -framerate 24 -i pipe:0 -ss 1.000000000 "
     "-to 2.5 -i c.braw -map 1:a o.mov",
     1, 24, 37, 0},
    {"output stop time", "-i c.braw -to 1 o.mov", 100, 24,
     "-f rawvideo -pixel_format rgba64le -video_size 640x360 -framerate 24 -i pipe:0 -to 1 o.mov", 0, 0, 25, 0},
    {"output stop time counts from the output's start", "-i c.braw -ss 1 -to 2 o.mov", 100, 24,
     "-f rawvideo -pixel_format rgba64le -video_size 640x360 -framerate 24 -i pipe:0 -ss 1 -to 2 o.mov", 0, 0, 49, 0},
    {"duration wins over stop time", "-i c.braw -t 1 -to 3 o.mov", 100, 24,
     "-f rawvideo -pixel_format rgba64le -video_size 640x360 -framerate 24 -i pipe:0 -t 1 -to 3 o.mov", 0, 0, 25, 0},
    {"each output cuts for itself: the longest counts", "-i c.braw -t 1 a.mov -frames:v 40 b.mov", 100, 24,
     "-f rawvideo -pixel_format rgba64le -video_size 640x360 -framerate 24 -i pipe:0 -t 1 a.mov -frames:v 40 b.mov", 0,
     0, 40, 0},
    {"vframes", "-i c.braw -vframes 6 o.mov", 100, 24,
     "-f rawvideo -pixel_format rgba64le -video_size 640x360 -framerate 24 -i pipe:0 -vframes 6 o.mov", 0, 0, 6, 0},
    {"durations with units", "-ss 500ms -i c.braw -t 1500000us o.mov", 100, 24,
     "-f rawvideo -pixel_format rgba64le -video_size 640x360 -framerate 24 -i pipe:0 -t 1500000us o.mov", 0.5, 12, 37,
     0},
    {"minutes and seconds", "-i c.braw -t 01:02.5 o.mov", 10000, 24,
     "-f rawvideo -pixel_format rgba64le -video_size 640x360 -framerate 24 -i pipe:0 -t 01:02.5 o.mov", 0, 0, 1501, 0},
    {"huge finite seek is bounded to the last frame", "-ss 9223372036854 -i c.braw o.mov", 100, 24,
     "-f rawvideo -pixel_format rgba64le -video_size 640x360 -framerate 24 -i pipe:0 o.mov", 9223372036854.0, 99, 1, 0},
    {"huge finite t leaves the clip's length", "-i c.braw -t 9223372036854 o.mov", 100, 24,
     "-f rawvideo -pixel_format rgba64le -video_size 640x360 -framerate 24 -i pipe:0 -t 9223372036854 o.mov", 0, 0, 100,
     0},
    {"seek goes to the audio input", "-ss 0.5 -i c.braw -map 0:a o.mov", 100, 24,
     "-f rawvideo -pixel_format rgba64le -video_size 640x360 -framerate 24 -i pipe:0 -ss 0.500000000 -i c.braw -map "
     "1:a o.mov",
     0.5, 12, 88, 0},
    {"one-frame clip", "-ss 3 -i c.braw o.mov", 1, 24,
     "-f rawvideo -pixel_format rgba64le -video_size 640x360 -framerate 24 -i pipe:0 o.mov", 3, 0, 1, 0},
};

TEST(EncoderAnalysis, CommandLines)
{
    // The 640x360 passed below must match the size written in the expected lists.
    for (const Case& c : kCases) {
        // Names the case in each failure message of the checks below, which would otherwise show
        // only the values.
        SCOPED_TRACE(c.name);
        const Analysed r = analyse(c.ffmpegArgs, c.frameCount, c.rate, 640, 360);
        // The clip's seek leaves the pipe and goes to the sound input, if there is one and the
        // seek is above 0. The clip's "-t" stays before the pipe and is repeated for the sound
        // input, because both read the clip for themselves. The sound input's number is the count
        // of the other inputs: with one more file, "0:a" becomes "2:a".
        EXPECT_EQ(r.args.join(' ').toStdString(), c.expected);
        // Compared exactly: "00:00:05" must give the very double 5, and "500ms" the very double
        // 0.5.
        EXPECT_EQ(r.analysis.startSeconds, c.startSeconds);
        // The start in frames is rounded up, so no image from before the seek is sent: 0.01 x 24 =
        // 0.24 gives frame 1. A tiny excess from the multiplication is forgiven, so 2.2 x 25 stays
        // at 55.
        EXPECT_EQ(r.analysis.firstFrame, c.firstFrame);
        // A seek shortens what is left: "-ss 60" on 100 frames starts at 99 and leaves 1. With an
        // input and an output seek, "-ss 1" and "-ss 0.5 -t 1", the limit is 1.5 x 24 + 1 = 37, as
        // only the output's own times are added up.
        EXPECT_EQ(r.analysis.frameLimit, c.frameLimit);
        // Set when the output's filter begins with a plain scale: 720:1280 gives 1280. A crop
        // before it needs the whole image, and so does a second output without a scale, so both
        // give 0.
        EXPECT_EQ(r.analysis.maxSide, c.maxSide);
    }
}

// The editor's plain numbers, as it writes its times (QString::number gives "4e-05" and "5.55112e-17" for tiny
// ones), whether or not ffmpeg's own syntax has them: their exact value gives the first frame, the frame count,
// the sound input's seek in 9 decimals and the stop time after the seek.
TEST(EncoderAnalysis, PlainNumberTimes)
{
    // The arguments are listed one by one because " 0.5 " carries blanks, which splitting a text
    // would drop.
    const struct {
        QStringList ffmpegArgs;
        const char* expected; // with a 640x360 first image, at 24 frames per second, of 100 frames
        double startSeconds;
        int64_t firstFrame, frameLimit;
    } cases[] = {
        {{"-ss", ".5", "-i", "c.braw", "-map", "0:a", "o.mov"},
         "-f rawvideo -pixel_format rgba64le -video_size 640x360 -framerate 24 -i pipe:0 -ss 0.500000000 -i c.braw "
         "-map 1:a o.mov",
         0.5,
         12,
         88},
        {{"-ss", "1e0", "-i", "c.braw", "-map", "0:a", "o.mov"},
         "-f rawvideo -pixel_format rgba64le -video_size 640x360 -framerate 24 -i pipe:0 -ss 1.000000000 -i c.braw "
         "-map 1:a o.mov",
         1,
         24,
         76},
        {{"-ss", "4e-05", "-i", "c.braw", "-map", "0:a", "o.mov"},
         "-f rawvideo -pixel_format rgba64le -video_size 640x360 -framerate 24 -i pipe:0 -ss 0.000040000 -i c.braw "
         "-map 1:a o.mov",
         4e-05,
         1,
         99},
        {{"-ss", "5.55112e-17", "-i", "c.braw", "-map", "0:a", "o.mov"},
         "-f rawvideo -pixel_format rgba64le -video_size 640x360 -framerate 24 -i pipe:0 -ss 0.000000000 -i c.braw "
         "-map 1:a o.mov",
         5.55112e-17,
         0,
         100},
        {{"-ss", " 0.5 ", "-i", "c.braw", "-map", "0:a", "o.mov"},
         "-f rawvideo -pixel_format rgba64le -video_size 640x360 -framerate 24 -i pipe:0 -ss 0.500000000 -i c.braw "
         "-map 1:a o.mov",
         0.5,
         12,
         88},
        {{"-ss", "0.0416667", "-i", "c.braw", "-map", "0:a", "o.mov"},
         "-f rawvideo -pixel_format rgba64le -video_size 640x360 -framerate 24 -i pipe:0 -ss 0.041666700 -i c.braw "
         "-map 1:a o.mov",
         0.0416667,
         1,
         99},
        {{"-ss", "1.0000001", "-i", "c.braw", "-map", "0:a", "o.mov"},
         "-f rawvideo -pixel_format rgba64le -video_size 640x360 -framerate 24 -i pipe:0 -ss 1.000000100 -i c.braw "
         "-map 1:a o.mov",
         1.0000001,
         24,
         76},
        {{"-ss", "0.0416667", "-to", "2", "-i", "c.braw", "-map", "0:a", "o.mov"},
         "-to 1.958333300 -f rawvideo -pixel_format rgba64le -video_size 640x360 -framerate 24 -i pipe:0 -ss "
         "0.041666700 -to 2 -i c.braw -map 1:a o.mov",
         0.0416667,
         1,
         48},
        // The duration's frames from the exact value: 24.0000024 frames round up to 25, then one more.
        {{"-i", "c.braw", "-t", "1.0000001", "o.mov"},
         "-f rawvideo -pixel_format rgba64le -video_size 640x360 -framerate 24 -i pipe:0 -t 1.0000001 o.mov",
         0,
         0,
         26},
        {{"-i", "c.braw", "-t", "1e0", "o.mov"},
         "-f rawvideo -pixel_format rgba64le -video_size 640x360 -framerate 24 -i pipe:0 -t 1e0 o.mov",
         0,
         0,
         25},
        // ffmpeg's own syntax keeps its microseconds, the sixth decimal included.
        {{"-ss", "0:00:01.000001", "-i", "c.braw", "-map", "0:a", "o.mov"},
         "-f rawvideo -pixel_format rgba64le -video_size 640x360 -framerate 24 -i pipe:0 -ss 1.000001000 -i c.braw "
         "-map 1:a o.mov",
         1.000001,
         25,
         75},
    };
    for (const auto& c : cases) {
        // Joined with "|" so that the blanks inside an argument can be seen in a failure message.
        SCOPED_TRACE(c.ffmpegArgs.join('|').toStdString());
        const Analysed r = analyse(c.ffmpegArgs, 100, 24, 640, 360);
        // The sound input's seek is rounded to nine decimals: 5.55112e-17 is still written, as
        // 0.000000000, since it is above 0.
        EXPECT_EQ(r.args.join(' ').toStdString(), c.expected);
        EXPECT_EQ(r.analysis.startSeconds, c.startSeconds);
        // Only a tiny excess over a whole frame is forgiven. 1.0000001 x 24 = 24.0000024 stays at
        // 24 and 0.0416667 x 24 = 1.0000008 at 1, but 1.000001 x 24 = 24.000024 goes up to 25, and
        // 4e-05 x 24 = 0.00096 up to 1.
        EXPECT_EQ(r.analysis.firstFrame, c.firstFrame);
        // The stop time is taken after the seek: 2 - 0.0416667 = 1.9583333 seconds are 46.9999992
        // frames, rounded up to 47, plus one is 48. Without a duration the limit is the rest of
        // the clip, 100 less the first frame.
        EXPECT_EQ(r.analysis.frameLimit, c.frameLimit);
    }
}

// ffmpeg never sees the clip's input seek: one that is neither a plain number nor in ffmpeg's syntax is refused
// before the clip is opened, in ffmpeg's own words, never read as 0.
TEST(EncoderAnalysis, InputSeeksThatAreNoTimeAreRefusedInFfmpegsWords)
{
    // Besides infinite, overflowing and unreadable values, the cases hold a unit in the wrong case
    // ("2S") and clock fields of 60. In "-ss x -ss 1" the last seek would count, yet the first is
    // still refused, so each of the clip's seeks has to be checked.
    const struct {
        const char* ffmpegArgs;
        // The refused text as written; it ends the message.
        const char* value;
    } cases[] = {
        {"-ss inf -i c.braw o.mov", "inf"},
        {"-ss nan -i c.braw o.mov", "nan"},
        {"-ss 1e400 -i c.braw o.mov", "1e400"},
        {"-ss 2S -i c.braw o.mov", "2S"},
        {"-ss 1:60:00 -i c.braw o.mov", "1:60:00"},
        {"-ss 01:60 -i c.braw o.mov", "01:60"},
        {"-ss x -ss 1 -i c.braw o.mov", "x"},
        // ffmpeg reads the options in order: a time before the seek that it reads and accepts changes nothing.
        {"-t 1 -ss x -i c.braw o.mov", "x"},
    };
    // Only findInput runs, which needs neither frame count nor rate: that is what lets the refusal
    // come before the clip is opened.
    for (const auto& c : cases)
        EXPECT_EQ(failureOf([&] { findInput(commandLine(c.ffmpegArgs)); }),
                  std::string("Invalid duration specification for ss: ") + c.value)
            << c.ffmpegArgs;
}

// A time that ffmpeg reads itself goes to it as written, to be refused by ffmpeg in its own words and with its
// own status; the analysis neither refuses it nor changes it.
TEST(EncoderAnalysis, TimesFfmpegReadsGoToItAsWritten)
{
    // The counterpart of the refused seeks: these times stay in the list that ffmpeg gets. "-ss 2
    // -to 1e0" shows the difference: read as 1, the stop would lie before the seek and be refused,
    // but it is not in ffmpeg's syntax, so it is neither compared nor shortened by the seek. With
    // "-t .5" in front, even the seek "x" is let through, since ffmpeg will stop at ".5" first.
    const struct {
        const char* ffmpegArgs;
        const char* expected; // with a 640x360 first image
    } cases[] = {
        {"-i c.braw -t nan o.mov",
         "-f rawvideo -pixel_format rgba64le -video_size 640x360 -framerate 24 -i pipe:0 -t nan o.mov"},
        {"-i c.braw -t 1:60:00 o.mov",
         "-f rawvideo -pixel_format rgba64le -video_size 640x360 -framerate 24 -i pipe:0 -t 1:60:00 o.mov"},
        {"-i c.braw -to 1e400 o.mov",
         "-f rawvideo -pixel_format rgba64le -video_size 640x360 -framerate 24 -i pipe:0 -to 1e400 o.mov"},
        {"-i c.braw -ss .5 o.mov",
         "-f rawvideo -pixel_format rgba64le -video_size 640x360 -framerate 24 -i pipe:0 -ss .5 o.mov"},
        {"-i c.braw -i m.wav -ss x o.mov",
         "-f rawvideo -pixel_format rgba64le -video_size 640x360 -framerate 24 -i pipe:0 -i m.wav -ss x o.mov"},
        {"-i c.braw -t 99999999999999 o.mov",
         "-f rawvideo -pixel_format rgba64le -video_size 640x360 -framerate 24 -i pipe:0 -t 99999999999999 o.mov"},
        {"-t 2S -i c.braw o.mov",
         "-t 2S -f rawvideo -pixel_format rgba64le -video_size 640x360 -framerate 24 -i pipe:0 o.mov"},
        // A stop time ffmpeg cannot read stays as written, even after a seek, and is no stop before the seek.
        {"-ss 2 -to 1e0 -i c.braw o.mov",
         "-to 1e0 -f rawvideo -pixel_format rgba64le -video_size 640x360 -framerate 24 -i pipe:0 o.mov"},
        // ffmpeg stops at the first time it cannot read, which stands before the seek here: it refuses that one.
        {"-t .5 -ss x -i c.braw o.mov",
         "-t .5 -f rawvideo -pixel_format rgba64le -video_size 640x360 -framerate 24 -i pipe:0 o.mov"},
    };
    // The whole analysis runs, so an exception from any of its steps fails the case too. The
    // plan's numbers are not checked here.
    for (const auto& c : cases)
        EXPECT_EQ(analyse(c.ffmpegArgs, 100, 24, 640, 360).args.join(' ').toStdString(), c.expected) << c.ffmpegArgs;
}

TEST(EncoderAnalysis, PipeInputPositions)
{
    // The odd size 7x5 cannot be mistaken for another argument of the list.
    const Analysed r = analyse("-hide_banner -y -ss 1 -i c.braw -map 0:a o.mov", 100, 24, 7, 5);
    // The place where the pipe's arguments begin in the rewritten list. In the command as given
    // "-i" stands at 4, but "-ss 1" before it is taken out, which leaves "-hide_banner" and "-y"
    // in front.
    const qsizetype at = r.analysis.inputIndex;
    EXPECT_EQ(at, 2);
    // The pipe's input takes ten arguments, counted from its "-f" at 0: the size is the value at
    // 5, the rate the one at 7, and "-i pipe:0" closes it at 8 and 9. An argument added or moved
    // there shifts these positions.
    EXPECT_EQ(r.args[at + 5], "7x5");
    EXPECT_EQ(r.args[at + 8], "-i");
    EXPECT_EQ(r.args[at + 9], "pipe:0");
    // With no further input in the command, the clip's sound input follows the pipe directly, its
    // seek before its "-i".
    EXPECT_EQ(r.args.mid(at + 10, 4), words("-ss 1.000000000 -i c.braw"));
}

TEST(EncoderAnalysis, RefusedCommandLines)
{
    // These commands do name an input, and are refused for what the rest of the list or the clip
    // holds: a clip without frames, an option at the end without its value, or a stop time before
    // the seek.
    const struct {
        const char* ffmpegArgs;
        int64_t frameCount;
        const char* message;
    } cases[] = {
        {"-i c.braw o.mov", 0, "BRAW input has no frames"},
        {"-i c.braw o.mov -t", 100, "Missing value after -t"},
        {"-i c.braw o.mov -frames:v", 100, "Missing value after -frames:v"},
        {"-i c.braw o.mov -vf", 100, "Missing value after -vf"},
        // A seek right before "-i" would take "-i" itself as its value.
        {"-ss -i c.braw o.mov", 100, "Missing value after -ss"},
        {"-ss 2 -to 1 -i c.braw o.mov", 100, "-to value smaller than -ss; aborting."},
    };
    for (const auto& c : cases) {
        // Kept outside failureOf: findInput must accept each of these commands, so that the
        // message can only come from analyseCommand. An exception here would fail the test instead
        // of being compared.
        const CommandInput input = findInput(commandLine(c.ffmpegArgs));
        EXPECT_EQ(failureOf([&] { analyseCommand(input, c.frameCount, 24); }), c.message) << c.ffmpegArgs;
    }
}

} // namespace
