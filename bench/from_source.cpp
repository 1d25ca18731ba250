// brawclip make --from: seconds per frame for a 1920x1080 still against ffmpeg decoding it into the same pipe
// alone, and for a 10 s 1920x1080 H.264 video against ffmpeg's own decode of it on all cores (and, as a figure,
// ffmpeg doing the conversion the tool asks of it), in paired alternating runs; the tool's peak memory for short
// and long clips; and the round trip PSNR of clips made from real photographs.
#include "bench/support/pairing.h"
#include "bench/support/process.h"
#include "bench/support/report.h"

#include "tests/standin/support/roundtrip.h"

#include "clip/clipformat.h"

#include <QCoreApplication>
#include <QFile>
#include <QImage>
#include <QStringList>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{

const QString kBin = QStringLiteral(BRAW_BUILD_DIR "/bin/");
constexpr int kPairs = 5;
constexpr int kFrames = 48;
constexpr double kTarget = 0.5;      // a still: the tool may add at most half of ffmpeg's own time per frame
constexpr int kVideoSeconds = 10;    // the video: 240 frames at 24 fps
constexpr double kVideoTarget = 4.0; // at most four times ffmpeg's own decode of the video

struct Run {
    double seconds = 0;
    int status = -1;
};

std::vector<std::string> argvOf(const QStringList& args)
{
    std::vector<std::string> argv;
    for (const QString& a : args)
        argv.push_back(a.toStdString());
    return argv;
}

// Runs args to its end; its standard output is read (and dropped) through a pipe, as brawclip reads ffmpeg's.
Run runDraining(const QStringList& args)
{
    Pipe out;
    ChildProcess child(argvOf(args), -1, out.write.get());
    out.write.reset();
    std::vector<char> sink(1 << 20);
    while (read(out.read.get(), sink.data(), sink.size()) > 0) {
    }
    const Finished f = child.wait();
    return {f.seconds, f.status};
}

// What brawclip asks of ffmpeg for a video, to the same pixel format, for frames frames.
QStringList ffmpegConversion(const QStringList& input, int frames)
{
    return QStringList{kBin + "ffmpeg", "-nostdin", "-v", "error"} + input +
           QStringList{"-map",      "0:v:0",
                       "-vf",       "scale=1920:1080:flags=bicubic:in_color_matrix=auto:in_range=auto:out_range=full",
                       "-frames:v", QString::number(frames),
                       "-f",        "rawvideo",
                       "-pix_fmt",  "rgb48le",
                       "pipe:1"};
}

// Tool and ffmpeg in pairs, alternating which goes first, after an uncounted warm-up pair. The tool may add at
// most half of ffmpeg's own time: a ratio of at most 1.5.
void compare(const char* title, const QStringList& tool, const QStringList& reference, int pairs)
{
    bool failed = false;
    auto timed = [&failed](const QStringList& args) {
        const Run r = runDraining(args);
        failed = failed || r.status != 0;
        return r.seconds / kFrames;
    };
    const PairedRuns runs = pairedRuns(
        pairs, 1, [&](int) { return timed(tool); }, [&](int) { return timed(reference); });
    std::printf("%s, %d frames, %d pairs%s:\n", title, kFrames, pairs, failed ? " (A RUN FAILED)" : "");
    printSpread("brawclip", runs.subject, 1e3, "ms a frame");
    printSpread("ffmpeg alone", runs.reference, 1e3, "ms a frame");
    printRatio("brawclip / ffmpeg", runs.ratio, 1 + kTarget);
}

// The tool making a clip of the whole video, ffmpeg decoding it alone on all cores (its own threads, to
// nowhere), and ffmpeg doing the tool's conversion into a pipe, in rounds that alternate their order. The
// target is on the decode: what a user's footage costs to read at all.
void compareVideo(const QString& video, const QString& out, int frames, int rounds)
{
    bool failed = false;
    auto timed = [&failed](const QStringList& args) {
        const Run r = runDraining(args);
        failed = failed || r.status != 0;
        return r.seconds;
    };
    const QStringList tool{kBin + "brawclip", "make", out, "--from", video};
    const QStringList decode{kBin + "ffmpeg", "-nostdin", "-v", "error", "-i", "file:" + video, "-f", "null", "-"};
    const QStringList conversion = ffmpegConversion({"-i", "file:" + video}, frames);
    const auto runs = alternatingRuns(
        rounds, 1,
        {[&](int) { return timed(tool); }, [&](int) { return timed(decode); }, [&](int) { return timed(conversion); }});
    std::printf("video %d s 1920x1080 (H.264), %d frames, %d rounds%s:\n", kVideoSeconds, frames, rounds,
                failed ? " (A RUN FAILED)" : "");
    printSpread("brawclip make --from", runs[0], 1, "s");
    printSpread("ffmpeg -i VIDEO -f null -", runs[1], 1, "s");
    printSpread("ffmpeg's conversion to rgb48le", runs[2], 1, "s");
    printRatio("brawclip / ffmpeg's decode", ratiosOf(runs[0], runs[1]), kVideoTarget);
    printRatioFigures("brawclip / ffmpeg's conversion", ratiosOf(runs[0], runs[2]), "(no target: a figure)");
}

// The tool's own peak resident memory (VmHWM, without the ffmpeg it starts), read until it exits.
long ownPeakKilobytes(const QStringList& args)
{
    ChildProcess child(argvOf(args), -1, -1);
    const QString status = QStringLiteral("/proc/%1/status").arg(child.pid());
    long peak = 0;
    for (bool running = true; running;) {
        QFile file(status);
        running = file.open(QIODevice::ReadOnly);
        for (const QByteArray& line : file.readAll().split('\n')) {
            if (line.startsWith("State:") && line.contains("zombie"))
                running = false;
            if (line.startsWith("VmHWM:"))
                peak = std::max(peak, line.mid(6).trimmed().split(' ').front().toLong());
        }
        usleep(2000);
    }
    child.wait();
    return peak;
}

void memory(const QString& video, const QString& out)
{
    std::printf("peak memory of brawclip --from the video, its own (ffmpeg's is apart):\n");
    for (int frames : {12, 48, 192}) {
        const long kb =
            ownPeakKilobytes({kBin + "brawclip", "make", out, "--from", video, "--frames", QString::number(frames)});
        std::printf("  %4d frames: %ld MB\n", frames, kb / 1024);
    }
}

void roundTrips(const QString& dir)
{
    const char* photographs[] = {"seeding_by_Clements_Engelhardt.jpg", "aitzgorri_by_Aitzol_Berasategi.jpg",
                                 "picosdeeuropa_by_Aitzol_Berasategi.jpg", "Wine_by_Jakkub_Mede.jpg"};
    std::printf("round trip PSNR, 1920x1080 clips made for the video look, frame 0 against the picture (dB):\n");
    std::printf("  %-40s %-8s %6s %6s %6s\n", "photograph", "noise", "full", "half", "quarter");
    for (const char* name : photographs) {
        const QString source = QStringLiteral("/usr/share/backgrounds/") + name;
        QImage photo(source);
        if (photo.isNull())
            continue;
        const QString still = dir + "/roundtrip.png";
        photo.scaled(1920, 1080, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation)
            .copy(0, 0, 1920, 1080)
            .convertToFormat(QImage::Format_RGB888)
            .save(still);
        const QImage picture(still);
        for (const bool noise : {true, false}) {
            QStringList args{kBin + "brawclip", "make", dir + "/rt.braw", "--from", still, "--frames", "1"};
            if (!noise)
                args << "--no-noise";
            if (runDraining(args).status != 0)
                continue;
            QString error;
            const auto clip = standin::ClipFile::open(dir + "/rt.braw", &error);
            if (!clip)
                continue;
            double db[3];
            const standin::DecodeScale scales[3] = {standin::DecodeScale::Full, standin::DecodeScale::Half,
                                                    standin::DecodeScale::Quarter};
            for (int s = 0; s < 3; ++s)
                db[s] = standin::roundTripPsnr(*clip, 0, scales[s], picture, "Blackmagic Design Video");
            std::printf("  %-40s %-8s %6.1f %6.1f %6.1f\n", name, noise ? "on" : "off", db[0], db[1], db[2]);
        }
    }
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    printMachine("from_source");
    const int pairs = intOption(argc, argv, "--pairs", kPairs);

    const QString still = dir.filePath("still.png"), video = dir.filePath("video.mp4"), out = dir.filePath("o.braw");
    QImage(QStringLiteral("/usr/share/backgrounds/seeding_by_Clements_Engelhardt.jpg"))
        .scaled(1920, 1080, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
        .convertToFormat(QImage::Format_RGB888)
        .save(still);
    const Run made = runDraining({kBin + "ffmpeg", "-nostdin", "-v", "error", "-y", "-f", "lavfi", "-i",
                                  QStringLiteral("testsrc2=size=1920x1080:rate=24:duration=%1").arg(kVideoSeconds),
                                  "-c:v", "libx264", "-preset", "fast", "-pix_fmt", "yuv420p", video});
    if (!QFile::exists(still) || made.status != 0) {
        std::printf("cannot make the sources (is lomiri-wallpapers-16.04 installed?)\n");
        return 1;
    }
    compare("still 1920x1080 (PNG)",
            {kBin + "brawclip", "make", out, "--from", still, "--frames", QString::number(kFrames)},
            QStringList{kBin + "ffmpeg", "-nostdin", "-v", "error", "-loop", "1", "-i", "file:" + still} +
                ffmpegConversion({}, kFrames).mid(4),
            pairs);
    compareVideo(video, out, kVideoSeconds * 24, pairs);
    memory(video, out);
    roundTrips(dir.path());
    return 0;
}
