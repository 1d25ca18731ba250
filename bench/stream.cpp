// Streaming benchmark: full-size frames from brawhelper through a real pipe against a plain writer of the
// same bytes, and the time from a command to the last pixel byte for several long-side limits.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <stdexcept>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace
{

using Clock = std::chrono::steady_clock;

const std::string kBuild = BRAW_BUILD_DIR;
constexpr int kWidth = 4096;
constexpr int kHeight = 2160;
constexpr int kClipFrames = 8;
constexpr int kStreamFrames = 24;
constexpr int kRounds = 3;
constexpr int kLatencyRuns = 9;
constexpr int kBlockFrames = 9;

double secondsSince(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// A child with its standard input and output on pipes; standard error goes to /dev/null.
struct Child {
    pid_t pid = -1;
    int in = -1;
    int out = -1;

    explicit Child(const std::vector<std::string>& args)
    {
        int inPipe[2], outPipe[2];
        if (pipe2(inPipe, O_CLOEXEC) != 0 || pipe2(outPipe, O_CLOEXEC) != 0)
            throw std::runtime_error("pipe");
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, inPipe[0], 0);
        posix_spawn_file_actions_adddup2(&actions, outPipe[1], 1);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        std::vector<char*> argv;
        for (const std::string& a : args)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0)
            throw std::runtime_error("cannot start " + args[0]);
        posix_spawn_file_actions_destroy(&actions);
        close(inPipe[0]);
        close(outPipe[1]);
        in = inPipe[1];
        out = outPipe[0];
    }
    ~Child()
    {
        if (in >= 0)
            close(in);
        if (out >= 0)
            close(out);
        int status;
        waitpid(pid, &status, 0);
    }
    void send(const std::string& text) const
    {
        size_t done = 0;
        while (done < text.size()) {
            const ssize_t n = write(in, text.data() + done, text.size() - done);
            if (n <= 0)
                throw std::runtime_error("child does not take input");
            done += size_t(n);
        }
    }
};

// Reads reply lines and pixel blocks the way a lean editor would: one reused buffer, blocks discarded.
class Reader
{
public:
    explicit Reader(int fd) : fd_(fd), buffer_(1 << 20) {}

    std::string line()
    {
        std::string text;
        for (;;) {
            fill();
            const char* start = buffer_.data() + begin_;
            const char* newline = static_cast<const char*>(memchr(start, '\n', end_ - begin_));
            if (newline) {
                text.append(start, size_t(newline - start));
                begin_ += size_t(newline - start) + 1;
                return text;
            }
            text.append(start, end_ - begin_);
            begin_ = end_;
        }
    }

    void skip(size_t bytes)
    {
        while (bytes > 0) {
            fill();
            const size_t take = std::min(bytes, end_ - begin_);
            begin_ += take;
            bytes -= take;
        }
    }

    // One reply and its block; returns the block size.
    size_t frame()
    {
        const std::string reply = line();
        const size_t at = reply.find("\"bytes\":");
        if (at == std::string::npos)
            throw std::runtime_error("no frame: " + reply.substr(0, 200));
        const size_t bytes = size_t(std::strtod(reply.c_str() + at + 8, nullptr));
        skip(bytes);
        return bytes;
    }

private:
    void fill()
    {
        if (begin_ < end_)
            return;
        const ssize_t n = read(fd_, buffer_.data(), buffer_.size());
        if (n <= 0)
            throw std::runtime_error("output ended");
        begin_ = 0;
        end_ = size_t(n);
    }

    int fd_;
    std::vector<char> buffer_;
    size_t begin_ = 0;
    size_t end_ = 0;
};

std::string frameCommand(int index, int maxSide)
{
    return "{\"frame\":" + std::to_string(index) + ",\"maxSide\":" + std::to_string(maxSide) + "}\n";
}

// Bytes per second of count full-size frames, all asked for at once so that the writer never waits for us.
double streamRate(const Child& child, int count)
{
    Reader reader(child.out);
    std::string commands;
    for (int i = 0; i < count; ++i)
        commands += frameCommand(i % kClipFrames, 0);
    const auto start = Clock::now();
    child.send(commands);
    size_t total = 0;
    for (int i = 0; i < count; ++i)
        total += reader.frame();
    return double(total) / secondsSince(start);
}

// Bytes per second of the pixel blocks alone, one command at a time: from the arrival of the reply line to
// the block's last byte. The decode before the reply line is left out, so this is the pipe path itself.
double blockRate(const Child& child, int count)
{
    Reader reader(child.out);
    std::vector<double> rates;
    for (int i = 0; i < count; ++i) {
        child.send(frameCommand(i % kClipFrames, 0));
        const std::string reply = reader.line();
        const auto start = Clock::now();
        const size_t at = reply.find("\"bytes\":");
        const size_t bytes = size_t(std::strtod(reply.c_str() + at + 8, nullptr));
        reader.skip(bytes);
        rates.push_back(double(bytes) / secondsSince(start));
    }
    std::sort(rates.begin(), rates.end());
    return rates[rates.size() / 2];
}

// The plain writer: for every input line, the same reply line and a block of the same size from one buffer,
// written like brawhelper writes it (one fwrite, then fflush). "wide" raises the pipe capacity as brawhelper does.
int plainWriter(bool wide)
{
    if (wide)
        (void)fcntl(STDOUT_FILENO, F_SETPIPE_SZ, 1 << 20);
    const size_t bytes = size_t(kWidth) * kHeight * 8;
    std::vector<char> block(bytes, 7);
    const std::string reply = "{\"bytes\":" + std::to_string(bytes) + ",\"height\":" + std::to_string(kHeight) +
                              ",\"width\":" + std::to_string(kWidth) + "}\n";
    char* line = nullptr;
    size_t capacity = 0;
    while (getline(&line, &capacity, stdin) > 0) {
        std::fwrite(reply.data(), 1, reply.size(), stdout);
        std::fflush(stdout);
        std::fwrite(block.data(), 1, block.size(), stdout);
        std::fflush(stdout);
    }
    std::free(line);
    return 0;
}

void makeClip(const std::string& path)
{
    pid_t pid;
    const std::string tool = kBuild + "/bin/brawclip";
    std::vector<std::string> args{tool,
                                  "make",
                                  path,
                                  "--size",
                                  std::to_string(kWidth) + "x" + std::to_string(kHeight),
                                  "--frames",
                                  std::to_string(kClipFrames)};
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    int status = 1;
    if (posix_spawn(&pid, tool.c_str(), &actions, nullptr, argv.data(), environ) != 0 ||
        waitpid(pid, &status, 0) != pid || status != 0)
        throw std::runtime_error("brawclip make failed");
    posix_spawn_file_actions_destroy(&actions);
}

void printLatencies(const std::string& clip)
{
    Child helper({kBuild + "/bin/brawhelper", clip});
    Reader reader(helper.out);
    reader.line();
    std::printf("\ncommand to last pixel byte, %dx%d clip, %d runs each:\n", kWidth, kHeight, kLatencyRuns);
    std::printf("  %-9s %-11s %10s %10s\n", "maxSide", "frame", "median ms", "min ms");
    for (int maxSide : {256, 960, 1920, 0}) {
        std::vector<double> ms;
        std::string size;
        for (int run = 0; run < kLatencyRuns; ++run) {
            const auto start = Clock::now();
            helper.send(frameCommand(run % kClipFrames, maxSide));
            const std::string reply = reader.line();
            const size_t at = reply.find("\"bytes\":");
            reader.skip(size_t(std::strtod(reply.c_str() + at + 8, nullptr)));
            ms.push_back(secondsSince(start) * 1000);
            const size_t h = reply.find("\"height\":"), w = reply.find("\"width\":");
            size = std::to_string(std::atoi(reply.c_str() + w + 8)) + "x" +
                   std::to_string(std::atoi(reply.c_str() + h + 9));
        }
        std::sort(ms.begin(), ms.end());
        std::printf("  %-9s %-11s %10.1f %10.1f\n", maxSide ? std::to_string(maxSide).c_str() : "full", size.c_str(),
                    ms[ms.size() / 2], ms.front());
    } // An editor that switches between a preview size and full size: buffers of two sizes, one after the other.
    const auto start = Clock::now();
    for (int run = 0; run < 2 * kLatencyRuns; ++run) {
        helper.send(frameCommand(run % kClipFrames, run % 2 ? 1920 : 0));
        reader.frame();
    }
    std::printf("  alternating full and 1920: %.1f ms per command\n", secondsSince(start) * 1000 / (2 * kLatencyRuns));
}

} // namespace

int main(int argc, char** argv)
{
    if (argc == 3 && std::strcmp(argv[1], "--plain") == 0)
        return plainWriter(std::strcmp(argv[2], "wide") == 0);
    try {
        // The decoder gets every core unless the caller says otherwise, so that it limits the stream least.
        setenv("TALVERO_BRAW_CPU_THREADS", std::to_string(sysconf(_SC_NPROCESSORS_ONLN)).c_str(), 0);
        char dirTemplate[] = "/tmp/bench-stream-XXXXXX";
        const std::string dir = mkdtemp(dirTemplate);
        const std::string clip = dir + "/clip.braw";
        makeClip(clip);

        const double mb = 1e6;
        const double frameMb = double(kWidth) * kHeight * 8 / mb;
        Child helper({kBuild + "/bin/brawhelper", clip});
        Reader(helper.out).line();
        Child plain({"/proc/self/exe", "--plain", "default"});
        Child wide({"/proc/self/exe", "--plain", "wide"});
        const Child* writers[] = {&helper, &plain, &wide};
        const char* names[] = {"brawhelper (decode + stream)", "plain writer, default pipe",
                               "plain writer, pipe raised to 1 MiB"};
        // Rounds alternate between the writers and each keeps its best, so that load from elsewhere on the
        // machine falls on all of them alike and a disturbed round does not count.
        double stream[3] = {0, 0, 0}, block[3] = {0, 0, 0};
        for (int w = 0; w < 3; ++w)
            streamRate(*writers[w], 2);
        for (int round = 0; round < kRounds; ++round)
            for (int w = 0; w < 3; ++w) {
                stream[w] = std::max(stream[w], streamRate(*writers[w], kStreamFrames));
                block[w] = std::max(block[w], blockRate(*writers[w], kBlockFrames));
            }
        std::printf("full-size %dx%d frames (%.1f MB each), decoder threads %s, best of %d rounds:\n", kWidth, kHeight,
                    frameMb, std::getenv("TALVERO_BRAW_CPU_THREADS"), kRounds);
        std::printf("  %-36s %22s %24s\n", "", "all asked at once", "pixel block alone");
        for (int w = 0; w < 3; ++w)
            std::printf("  %-36s %7.0f MB/s %5.1f f/s %8.0f MB/s %5.1f f/s\n", names[w], stream[w] / mb,
                        stream[w] / mb / frameMb, block[w] / mb, block[w] / mb / frameMb);
        std::printf("  ratio brawhelper / plain writer (default pipe): %.2f all at once, %.2f pixel block alone\n",
                    stream[0] / stream[1], block[0] / block[1]);
        std::printf("  ratio brawhelper / plain writer (1 MiB pipe):   %.2f all at once, %.2f pixel block alone\n",
                    stream[0] / stream[2], block[0] / block[2]);
        printLatencies(clip);
        std::remove(clip.c_str());
        rmdir(dir.c_str());
    } catch (const std::exception& failure) {
        std::fprintf(stderr, "bench_stream: %s\n", failure.what());
        return 1;
    }
    return 0;
}
