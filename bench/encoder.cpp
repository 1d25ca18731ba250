// Export speed through brawhelper's encoder bridge against `cat` of the same raw frames into the same ffmpeg
// command, and brawhelper's peak memory for a short and a long export.
#include "session.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QStringList>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <fcntl.h>
#include <stdexcept>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace
{

const QString kBin = QStringLiteral(BRAW_BUILD_DIR "/bin/");
constexpr int kRepeats = 3;

struct Options {
    int width = 4096;
    int height = 2160;
    int frames = 24;
    int memoryWidth = 1920;
    int memoryHeight = 1080;
};

// Starts argv with the given standard channels (-1: /dev/null); returns the process id.
pid_t spawn(const QStringList& args, int in, int out)
{
    std::vector<std::string> storage;
    for (const QString& arg : args)
        storage.push_back(arg.toStdString());
    std::vector<char*> argv;
    for (std::string& arg : storage)
        argv.push_back(arg.data());
    argv.push_back(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        const int null = open("/dev/null", O_RDWR);
        dup2(in >= 0 ? in : null, 0);
        dup2(out >= 0 ? out : null, 1);
        dup2(null, 2);
        execv(argv[0], argv.data());
        _exit(127);
    }
    if (pid < 0)
        throw std::runtime_error("fork failed");
    return pid;
}

int waitFor(pid_t pid)
{
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

void run(const QStringList& args)
{
    if (waitFor(spawn(args, -1, -1)) != 0)
        throw std::runtime_error(("failed: " + args.join(' ')).toStdString());
}

// `cat file | ffmpeg ...`, the pipe made here so that its capacity can be chosen (0: the system's default).
void catInto(const QString& file, const QStringList& ffmpeg, int capacity)
{
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0)
        throw std::runtime_error("pipe failed");
    if (capacity > 0)
        fcntl(fds[1], F_SETPIPE_SZ, capacity);
    const pid_t reader = spawn(ffmpeg, fds[0], -1);
    const pid_t writer = spawn({"/bin/cat", file}, -1, fds[1]);
    close(fds[0]);
    close(fds[1]);
    waitFor(writer);
    if (waitFor(reader) != 0)
        throw std::runtime_error(("failed: " + ffmpeg.join(' ')).toStdString());
}

template <typename F> double bestSeconds(F&& work)
{
    double best = 1e300;
    for (int i = 0; i < kRepeats; ++i) {
        QElapsedTimer timer;
        timer.start();
        work();
        best = std::min(best, timer.nsecsElapsed() / 1e9);
    }
    return best;
}

// The peak resident size of a process in kB, sampled from its high-water mark until it exits.
long peakKilobytes(const QStringList& args)
{
    const pid_t pid = spawn(args, -1, -1);
    long peak = 0;
    const QString status = QStringLiteral("/proc/%1/status").arg(pid);
    while (waitpid(pid, nullptr, WNOHANG) == 0) {
        QFile file(status);
        if (file.open(QIODevice::ReadOnly)) {
            for (const QByteArray& line : file.readAll().split('\n'))
                if (line.startsWith("VmHWM:"))
                    peak = std::max(peak, line.mid(6).trimmed().split(' ').value(0).toLong());
        }
        usleep(2000);
    }
    return peak;
}

QString makeClip(const QString& path, int width, int height, int frames)
{
    run({kBin + "brawclip", "make", path, "--size", QStringLiteral("%1x%2").arg(width).arg(height), "--frames",
         QString::number(frames), "--fps", "24"});
    return path;
}

// Frames per second the session decodes at a long-side limit (0: full size), in this process.
double decodeRate(const QString& clip, int frames, int maxSide)
{
    Session session;
    session.open(clip, QStringLiteral("camera"));
    session.frame(0, maxSide);
    QElapsedTimer timer;
    timer.start();
    for (int i = 1; i < frames; ++i)
        session.frame(i, maxSide);
    return (frames - 1) / (timer.nsecsElapsed() / 1e9);
}

// One export configuration: the clip decoded at full size, or at the smaller size a scale filter allows.
void speed(const Options& o, const QTemporaryDir& dir, const QString& clip, const QString& scale)
{
    const int width = scale.isEmpty() ? o.width : o.width / 2;
    const int height = scale.isEmpty() ? o.height : o.height / 2;
    const QStringList filter = scale.isEmpty() ? QStringList() : QStringList{"-vf", scale};
    const QString raw = dir.filePath("frames.raw");
    run(QStringList{kBin + "brawhelper", "--ffmpeg", "camera", "-y", "-i", clip} + filter +
        QStringList{"-f", "rawvideo", "-pix_fmt", "rgba64le", raw});
    const QString size = QStringLiteral("%1x%2").arg(width).arg(height);
    std::printf("export of %d frames sent as %s rgba64le (%.1f MB each)%s\n", o.frames, qPrintable(size),
                width * double(height) * 8 / 1e6, scale.isEmpty() ? "" : qPrintable(" with -vf " + scale));
    std::printf("  decode alone, in process: %.2f frames/s\n",
                decodeRate(clip, std::min(o.frames, 8), scale.isEmpty() ? 0 : width));

    const QStringList pipeInput = {"-f", "rawvideo", "-pixel_format", "rgba64le", "-video_size", size, "-framerate",
                                   "24", "-i",       "pipe:0"};
    const struct {
        const char* name;
        QStringList output;
    } outputs[] = {
        {"null output", filter + QStringList{"-f", "null", "-"}},
        {"ProRes 422 HQ", filter + QStringList{"-c:v", "prores_ks", "-profile:v", "3", "-pix_fmt", "yuv422p10le", "-y",
                                               dir.filePath("out.mov")}},
    };
    for (const auto& out : outputs) {
        const QStringList ffmpeg = QStringList{kBin + "ffmpeg", "-nostdin", "-y"};
        const double bridge = bestSeconds([&] {
            run(QStringList{kBin + "brawhelper", "--ffmpeg", "camera", "-y", "-i", clip} + out.output);
        });
        const double cat64 = bestSeconds([&] { catInto(raw, ffmpeg + pipeInput + out.output, 0); });
        const double cat1m = bestSeconds([&] { catInto(raw, ffmpeg + pipeInput + out.output, 1 << 20); });
        const double file = bestSeconds([&] {
            run(ffmpeg +
                QStringList{"-f", "rawvideo", "-pixel_format", "rgba64le", "-video_size", size, "-framerate", "24",
                            "-i", raw} +
                out.output);
        });
        std::printf("  %s:\n", out.name);
        std::printf("    brawhelper --ffmpeg          %6.2f frames/s\n", o.frames / bridge);
        std::printf("    cat | ffmpeg (64 KiB pipe)   %6.2f frames/s\n", o.frames / cat64);
        std::printf("    cat | ffmpeg (1 MiB pipe)    %6.2f frames/s\n", o.frames / cat1m);
        std::printf("    ffmpeg reading the file      %6.2f frames/s\n", o.frames / file);
        std::printf("    time ratio bridge / cat      %6.3f\n", bridge / cat64);
    }
    QFile::remove(raw);
}

void speed(const Options& o, const QTemporaryDir& dir)
{
    const QString clip = makeClip(dir.filePath("speed.braw"), o.width, o.height, o.frames);
    speed(o, dir, clip, QString());
    speed(o, dir, clip, QStringLiteral("scale=%1:%2").arg(o.width / 2).arg(o.height / 2));
}

void memory(const Options& o, const QTemporaryDir& dir)
{
    std::printf("peak memory of brawhelper --ffmpeg into the null output, %dx%d:\n", o.memoryWidth, o.memoryHeight);
    const QString clip = makeClip(dir.filePath("memory.braw"), o.memoryWidth, o.memoryHeight, 200);
    for (const char* frames : {"10", "200"}) {
        const long kb = peakKilobytes(
            QStringList{kBin + "brawhelper", "--ffmpeg", "camera", "-i", clip, "-frames:v", frames, "-f", "null", "-"});
        std::printf("  %3s frames: %.1f MB\n", frames, kb / 1024.0);
    }
}

Options parse(const QStringList& args)
{
    Options o;
    for (int i = 1; i + 1 < args.size(); i += 2) {
        if (args[i] == "--size") {
            const QStringList wh = args[i + 1].split('x');
            o.width = wh.value(0).toInt();
            o.height = wh.value(1).toInt();
        } else if (args[i] == "--frames") {
            o.frames = args[i + 1].toInt();
        }
    }
    return o;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const Options options = parse(app.arguments());
    QTemporaryDir dir(QDir::tempPath() + "/braw-bench-XXXXXX");
    try {
        speed(options, dir);
        memory(options, dir);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 0;
}
