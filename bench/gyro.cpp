// The gyroscope mode whole: wall time and peak memory of `brawhelper --gyro` against a plain program writing
// the same reply bytes into the same kind of pipe and the same reader, in paired, alternating runs.
//
// bench_gyro [pairs]            every size, pairs per size (default 5; the largest size runs at least 3)
// bench_gyro --plain-writer F   the reference: writes the bytes of file F to standard output, as cat does
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <stdexcept>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

using Clock = std::chrono::steady_clock;

namespace
{

// Both writers get a pipe of this capacity (the kernel's default, as a reader that sets nothing gets) and the
// same reader: blocking reads of up to 1 MiB. The timed runs only count the bytes; one untimed run of each side
// folds them into a checksum, so the helper's output is checked against the reference.
constexpr int kPipeCapacity = 1 << 16;
constexpr size_t kReadBytes = size_t(1) << 20;
constexpr size_t kPlainChunk = size_t(4) << 20;
constexpr int kRunBoundSeconds = 900;
constexpr double kTimeTarget = 5.0;             // at 10M x 3, helper / plain writer
constexpr double kMemoryHeadroom = 64.0 * 1024; // KiB above the samples' own floats

struct Case {
    uint32_t count;
    uint32_t size;
    bool timed; // the time target applies
};

struct Run {
    double seconds = 0;
    long peakKiB = 0; // the child's own peak resident memory
    uint64_t bytes = 0;
    uint64_t checksum = 0;
    bool exitedCleanly = false;
};

// Like cat: reads the file in chunks and writes each in full.
int plainWriter(const char* path)
{
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return 1;
    std::vector<char> buffer(kPlainChunk);
    for (;;) {
        const ssize_t got = ::read(fd, buffer.data(), buffer.size());
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return 1;
        if (got == 0)
            return 0;
        for (ssize_t done = 0; done < got;) {
            const ssize_t n = ::write(STDOUT_FILENO, buffer.data() + done, size_t(got - done));
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                return 1;
            done += n;
        }
    }
}

// An order-dependent checksum of the bytes, however the reads split them.
uint64_t fold(uint64_t sum, const char* bytes, size_t n)
{
    for (size_t i = 0; i < n; ++i)
        sum = (sum ^ uint8_t(bytes[i])) * 0x100000001b3ull;
    return sum;
}

// Starts the program with standard output on a fresh pipe, reads everything, and reaps it with its usage.
Run runPiped(const std::vector<std::string>& argv, bool check)
{
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0)
        throw std::runtime_error("pipe");
    (void)::fcntl(fds[0], F_SETPIPE_SZ, kPipeCapacity);
    std::vector<char*> args;
    for (const std::string& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    const Clock::time_point start = Clock::now();
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(fds[1], STDOUT_FILENO);
        const int null = ::open("/dev/null", O_WRONLY);
        ::dup2(null, STDERR_FILENO);
        ::execv(args[0], args.data());
        ::_exit(127);
    }
    ::close(fds[1]);
    Run run;
    run.checksum = 0xcbf29ce484222325ull;
    std::vector<char> buffer(kReadBytes);
    for (;;) {
        pollfd readable{fds[0], POLLIN, 0};
        if (::poll(&readable, 1, kRunBoundSeconds * 1000) != 1) {
            ::kill(pid, SIGKILL);
            break;
        }
        const ssize_t n = ::read(fds[0], buffer.data(), buffer.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        run.bytes += uint64_t(n);
        if (check)
            run.checksum = fold(run.checksum, buffer.data(), size_t(n));
    }
    ::close(fds[0]);
    int status = 0;
    rusage usage{};
    ::wait4(pid, &status, 0, &usage);
    run.seconds = std::chrono::duration<double>(Clock::now() - start).count();
    run.peakKiB = usage.ru_maxrss;
    run.exitedCleanly = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return run;
}

void makeClip(const QString& path, const Case& c)
{
    QProcess make;
    make.start(BRAW_BUILD_DIR "/bin/brawclip", {"make", path, "--size", "64x36", "--frames", "2", "--gyro",
                                                QStringLiteral("1000:%1:%2").arg(c.count).arg(c.size)});
    if (!make.waitForFinished(600000) || make.exitCode() != 0)
        throw std::runtime_error("brawclip make failed: " + make.readAllStandardError().toStdString());
}

// The reply bytes once, into a file for the plain writer.
void writeReference(const std::string& helper, const QString& clip, const QString& reference)
{
    const pid_t pid = ::fork();
    if (pid == 0) {
        const int out = ::open(QFile::encodeName(reference).constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ::dup2(out, STDOUT_FILENO);
        ::execl(helper.c_str(), helper.c_str(), "--gyro", QFile::encodeName(clip).constData(), "camera", nullptr);
        ::_exit(127);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        throw std::runtime_error("the reference run failed");
}

struct Spread {
    double min, median, max;
};

Spread spread(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    const double median = n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
    return {values.front(), median, values.back()};
}

double loadAverage()
{
    double load = 0;
    if (FILE* f = std::fopen("/proc/loadavg", "r")) {
        if (std::fscanf(f, "%lf", &load) != 1)
            load = 0;
        std::fclose(f);
    }
    return load;
}

bool runCase(const Case& c, int pairs, const std::string& self, const std::string& helper)
{
    // Clips and replies of the largest size take about 4 GB: under /tmp, removed with the directory.
    QTemporaryDir dir(QDir::tempPath() + "/bench-gyro-XXXXXX");
    const QString clip = dir.filePath("motion.braw");
    const QString reference = dir.filePath("reply.json");
    makeClip(clip, c);
    writeReference(helper, clip, reference);
    const std::string clipPath = QFile::encodeName(clip).toStdString();
    const std::string referencePath = QFile::encodeName(reference).toStdString();

    // What the stand-in and the program hold without the samples: the same clip described, no samples read.
    const Run probe = runPiped({helper, "--probe", clipPath, "camera"}, false);
    const Run expected = runPiped({self, "--plain-writer", referencePath}, true);
    const Run checked = runPiped({helper, "--gyro", clipPath, "camera"}, true);
    const bool sameBytes = checked.bytes == expected.bytes && checked.checksum == expected.checksum;

    std::vector<double> ratios, helperSeconds, plainSeconds;
    long helperPeak = checked.peakKiB, plainPeak = expected.peakKiB;
    bool completed = checked.exitedCleanly;
    for (int i = 0; i < pairs; ++i) {
        Run ours, plain;
        // Alternating order, so drift in the machine's speed falls on both sides alike.
        for (int side = 0; side < 2; ++side) {
            if ((side == 0) == (i % 2 == 0))
                ours = runPiped({helper, "--gyro", clipPath, "camera"}, false);
            else
                plain = runPiped({self, "--plain-writer", referencePath}, false);
        }
        completed = completed && ours.exitedCleanly && plain.exitedCleanly;
        completed = completed && ours.bytes == expected.bytes && plain.bytes == expected.bytes;
        ratios.push_back(ours.seconds / plain.seconds);
        helperSeconds.push_back(ours.seconds);
        plainSeconds.push_back(plain.seconds);
        helperPeak = std::max(helperPeak, ours.peakKiB);
        plainPeak = std::max(plainPeak, plain.peakKiB);
    }

    const double floatsKiB = double(c.count) * c.size * 4 / 1024;
    const Spread h = spread(helperSeconds), p = spread(plainSeconds), r = spread(ratios);
    std::printf("\n%uM x %u: reply %.1f MB, %d pairs, load %.1f\n", c.count / 1000000, c.size,
                double(expected.bytes) / 1e6, pairs, loadAverage());
    std::printf("  --gyro        wall s  min %7.2f  median %7.2f  max %7.2f   peak RSS %7.1f MiB\n", h.min, h.median,
                h.max, helperPeak / 1024.0);
    std::printf("  plain writer  wall s  min %7.2f  median %7.2f  max %7.2f   peak RSS %7.1f MiB\n", p.min, p.median,
                p.max, plainPeak / 1024.0);
    std::printf("  ratio --gyro / plain  min %7.2f  median %7.2f  max %7.2f\n", r.min, r.median, r.max);
    std::printf("  samples' floats %.1f MiB; --gyro peak above them %.1f MiB (target <= 64); --probe of the same "
                "clip (program, stand-in, clip open, no samples) %.1f MiB\n",
                floatsKiB / 1024, (helperPeak - floatsKiB) / 1024, probe.peakKiB / 1024.0);
    const bool memoryMet = helperPeak <= floatsKiB + kMemoryHeadroom;
    bool met = memoryMet && completed && sameBytes;
    std::printf("  output identical to the reference: %s; every run complete: %s\n", sameBytes ? "yes" : "NO",
                completed ? "yes" : "NO");
    std::printf("  target memory: %s\n", memoryMet ? "met" : "NOT MET");
    if (c.timed) {
        const bool timeMet = r.median <= kTimeTarget;
        std::printf("  target time (median ratio <= %.0f): %s\n", kTimeTarget, timeMet ? "met" : "NOT MET");
        met = met && timeMet;
    }
    return met;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc == 3 && std::strcmp(argv[1], "--plain-writer") == 0)
        return plainWriter(argv[2]);
    QCoreApplication application(argc, argv);
    const int pairs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    const std::string self = QFile::encodeName(QCoreApplication::applicationFilePath()).toStdString();
    const std::string helper = BRAW_BUILD_DIR "/bin/brawhelper";
    cpu_set_t cpus;
    CPU_ZERO(&cpus);
    const int usable = sched_getaffinity(0, sizeof cpus, &cpus) == 0 ? CPU_COUNT(&cpus) : 0;
    std::printf("cores: %u online, %d usable; load %.1f (a shared machine: figures move with it)\n",
                std::thread::hardware_concurrency(), usable, loadAverage());
    std::printf("pipe capacity %d KiB for both writers, one reader reading 1 MiB at a time\n", kPipeCapacity / 1024);
    bool all = true;
    try {
        for (const Case& c : {Case{1000000, 3, false}, Case{10000000, 3, true}, Case{10000000, 16, false}})
            all = runCase(c, c.size == 16 ? std::max(3, pairs / 2) : pairs, self, helper) && all;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s\n", error.what());
        return 1;
    }
    std::printf("\nall targets: %s\n", all ? "met" : "NOT MET");
    return 0;
}
