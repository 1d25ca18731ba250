// The encoder bridge's frames in time: which clip frames go out, and how many, where a command changes the rate or
// the times of the clip's frames or names input options a pipe cannot act on; the editor's own forms unchanged.
#include "encoder/commandanalysis.h"

#include <gtest/gtest.h>

#include <limits>

namespace
{

constexpr int64_t kUntilFfmpegStops = std::numeric_limits<int64_t>::max();
const char* const kPipe = "-f rawvideo -pixel_format rgba64le -video_size 64x36 -framerate ";

QStringList words(const QString& text)
{
    return text.split(QLatin1Char(' '), Qt::SkipEmptyParts);
}

struct Case {
    const char* name;
    const char* ffmpegArgs;
    int64_t frameCount;
    float rate;
    QString rewritten; // "{pipe}" stands for the pipe's options before its rate
    int64_t firstFrame;
    int64_t frameLimit;
    int64_t passFrames;
};

const Case kCases[] = {
    // The editor's forms: one frame out for each clip frame, so the count stays the exact one.
    {"plain duration and scale", "-i c.braw -t 10 -vf scale=1920:1080 o.mov", 1000, 24,
     "{pipe}24 -i pipe:0 -t 10 -vf scale=1920:1080 o.mov", 0, 241, 1000},
    {"frame count and frame-for-frame filters", "-i c.braw -frames:v 10 -vf hflip,crop=32:32,format=yuv420p o.mov", 100,
     24, "{pipe}24 -i pipe:0 -frames:v 10 -vf hflip,crop=32:32,format=yuv420p o.mov", 0, 10, 100},
    {"overlay on the clip keeps its times", "-i c.braw -i l.png -filter_complex [0:v][1:v]overlay -t 1 o.mov", 100, 24,
     "{pipe}24 -i pipe:0 -i l.png -filter_complex [0:v][1:v]overlay -t 1 o.mov", 0, 25, 100},
    // Rate and timing: the frames go to the clip's end, and ffmpeg stops reading when it has what it needs.
    {"input rate", "-r 30 -i c.braw -t 1 o.mov", 100, 24, "-r 30 {pipe}24 -i pipe:0 -t 1 o.mov", 0, 100, 100},
    {"output rate", "-i c.braw -r 12 -frames:v 10 o.mov", 100, 24, "{pipe}24 -i pipe:0 -r 12 -frames:v 10 o.mov", 0,
     100, 100},
    {"output frame-rate mode", "-i c.braw -fps_mode cfr -t 1 o.mov", 100, 24,
     "{pipe}24 -i pipe:0 -fps_mode cfr -t 1 o.mov", 0, 100, 100},
    {"setpts", "-ss 1 -i c.braw -vf setpts=0.5*PTS -t 1 o.mov", 100, 24,
     "{pipe}24 -i pipe:0 -vf settb=AVTB,setpts=0.5*PTS -t 1 o.mov", 24, 76, 76},
    {"reverse after a scale", "-i c.braw -vf scale=32:18,reverse -t 0.5 o.mov", 48, 24,
     "{pipe}24 -i pipe:0 -vf scale=32:18,reverse -t 0.5 o.mov", 0, 48, 48},
    {"fps", "-i c.braw -vf fps=12 -frames:v 10 o.mov", 48, 24, "{pipe}24 -i pipe:0 -vf fps=12 -frames:v 10 o.mov", 0,
     48, 48},
    {"quoted select", "-i c.braw -vf select='not(mod(n,2))',setpts=N/FRAME_RATE/TB -t 1 o.mov", 48, 24,
     "{pipe}24 -i pipe:0 -vf settb=AVTB,select='not(mod(n,2))',setpts=N/FRAME_RATE/TB -t 1 o.mov", 0, 48, 48},
    {"a graph's fps", "-i c.braw -filter_complex [0:v]fps=12[v] -map [v] -t 1 o.mov", 48, 24,
     "{pipe}24 -i pipe:0 -filter_complex [0:v]fps=12[v] -map [v] -t 1 o.mov", 0, 48, 48},
    {"the clip overlaid on another input", "-i c.braw -i l.png -filter_complex [1:v][0:v]overlay -t 1 o.mov", 48, 24,
     "{pipe}24 -i pipe:0 -i l.png -filter_complex [1:v][0:v]overlay -t 1 o.mov", 0, 48, 48},
    {"a filter script", "-i c.braw -filter_script:v f.txt -t 1 o.mov", 48, 24,
     "{pipe}24 -i pipe:0 -filter_script:v f.txt -t 1 o.mov", 0, 48, 48},
    {"a seek past the end still sends the last frame", "-ss 100 -i c.braw -vf reverse o.mov", 48, 24,
     "{pipe}24 -i pipe:0 -vf reverse o.mov", 47, 1, 1},
    // Input options a pipe cannot act on: the bridge acts on them, and the sound input takes them as written.
    {"seek from the end", "-sseof -0.5 -i c.braw -map 0:a o.mov", 48, 24,
     "{pipe}24 -i pipe:0 -sseof -0.5 -i c.braw -map 1:a o.mov", 36, 48 - 36, 48 - 36},
    {"seek from the end beside a seek, which wins", "-ss 1 -sseof -0.5 -i c.braw -map 0:a o.mov", 48, 24,
     "{pipe}24 -i pipe:0 -ss 1.000000000 -i c.braw -map 1:a o.mov", 24, 24, 24},
    {"seek from the end before the start", "-sseof -5 -i c.braw o.mov", 48, 24, "{pipe}24 -i pipe:0 o.mov", 0, 48, 48},
    {"a seek from the end ffmpeg refuses stays for it", "-sseof 0 -i c.braw o.mov", 48, 24,
     "-sseof 0 {pipe}24 -i pipe:0 o.mov", 0, 48, 48},
    {"one loop", "-stream_loop 1 -i c.braw -map 0:a o.mov", 48, 24,
     "{pipe}24 -i pipe:0 -stream_loop 1 -i c.braw -map 1:a o.mov", 0, 96, 48},
    {"loops after a seek repeat from the seek", "-ss 1 -stream_loop 2 -i c.braw o.mov", 48, 24,
     "{pipe}24 -i pipe:0 o.mov", 24, 72, 24},
    {"loops without end", "-stream_loop -1 -i c.braw -t 5 o.mov", 48, 24, "{pipe}24 -i pipe:0 -t 5 o.mov", 0,
     kUntilFfmpegStops, 48},
    {"a loop count ffmpeg refuses stays for it", "-stream_loop x -i c.braw o.mov", 48, 24,
     "-stream_loop x {pipe}24 -i pipe:0 o.mov", 0, 48, 48},
    {"time offset", "-itsoffset 0.5 -i c.braw -map 0:a o.mov", 48, 24,
     "-itsoffset 0.5 {pipe}24 -i pipe:0 -itsoffset 0.5 -i c.braw -map 1:a o.mov", 0, 48, 48},
    // With a seek, ffmpeg keeps the frames from the one it lands on whose times, moved by the offset, are not
    // below 0: at 25 fps, -ss 0.5 lands on frame 12 (0.48 s), which the offset of 0.25 keeps, at 0.23 s.
    {"time offset and a seek", "-ss 0.5 -itsoffset 0.25 -i c.braw -map 0:a o.mov", 50, 25,
     "-itsoffset 0.230000000 {pipe}25 -i pipe:0 -ss 0.500000000 -itsoffset 0.25 -i c.braw -map 1:a o.mov", 12, 38, 38},
    {"inexact seek", "-noaccurate_seek -ss 0.51 -i c.braw -map 0:a o.mov", 48, 24,
     "-noaccurate_seek -itsoffset -0.010000000 {pipe}24 -i pipe:0 -ss 0.510000000 -noaccurate_seek -i c.braw -map "
     "1:a o.mov",
     12, 36, 36},
    {"inexact seek, exact again", "-noaccurate_seek -accurate_seek -ss 0.51 -i c.braw o.mov", 48, 24,
     "-noaccurate_seek -accurate_seek {pipe}24 -i pipe:0 o.mov", 13, 35, 35},
};

TEST(FrameTiming, FramesSentFollowWhatFfmpegReads)
{
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        const CommandInput input = findInput(QStringList{"brawhelper", "--ffmpeg", "camera"} + words(c.ffmpegArgs));
        const CommandAnalysis analysis = analyseCommand(input, c.frameCount, c.rate);
        EXPECT_EQ(pipeArguments(analysis, input.clipPath, 64, 36).join(' ').toStdString(),
                  QString(c.rewritten).replace("{pipe}", kPipe).toStdString());
        EXPECT_EQ(analysis.firstFrame, c.firstFrame);
        EXPECT_EQ(analysis.frameLimit, c.frameLimit);
        EXPECT_EQ(analysis.passFrames, c.passFrames);
    }
}

} // namespace
