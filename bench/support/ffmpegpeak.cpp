// Stands where the helper looks for ffmpeg in the export memory benchmark's copy of the build tree. It runs the
// build tree's ffmpeg as its child on the same standard channels and arguments, and once ffmpeg has ended it
// writes "FFMPEG_PEAK_KB HELPER_PEAK_KB PIPE_CAPACITY OTHERS_PRIVATE_KB\n" to the file $BRAW_BENCH_PEAK_REPORT
// names: ffmpeg's peak resident size from wait4, the helper's (its parent's) high-water mark at that moment, the
// capacity of the pipe ffmpeg read, and the private memory of the other children this process has then. Those
// are what the helper's child forked before it became this program (its lifeline watcher, which waits beside
// ffmpeg): in neither peak, but memory the export holds. By then the helper has sent
// every frame; only its teardown is left. It exits with ffmpeg's status (128 + the signal when a signal ended
// it).
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace
{

long parentPeakKb()
{
    const std::string path = "/proc/" + std::to_string(getppid()) + "/status";
    FILE* status = std::fopen(path.c_str(), "r");
    if (!status)
        return -1;
    char line[256];
    long peak = -1;
    while (std::fgets(line, sizeof line, status))
        if (std::strncmp(line, "VmHWM:", 6) == 0)
            peak = std::strtol(line + 6, nullptr, 10);
    std::fclose(status);
    return peak;
}

long privateKb(const std::string& pid)
{
    FILE* rollup = std::fopen(("/proc/" + pid + "/smaps_rollup").c_str(), "r");
    if (!rollup)
        return 0;
    char line[256];
    long total = 0;
    while (std::fgets(line, sizeof line, rollup))
        if (std::strncmp(line, "Private_", 8) == 0)
            if (const char* colon = std::strchr(line, ':'))
                total += std::strtol(colon + 1, nullptr, 10);
    std::fclose(rollup);
    return total;
}

// The private memory of this process's children that are still running, in KiB.
long childrenPrivateKb()
{
    const std::string self = std::to_string(getpid());
    FILE* children = std::fopen(("/proc/" + self + "/task/" + self + "/children").c_str(), "r");
    if (!children)
        return -1;
    long total = 0;
    char pid[32];
    while (std::fscanf(children, "%31s", pid) == 1)
        total += privateKb(pid);
    std::fclose(children);
    return total;
}

} // namespace

int main(int, char** argv)
{
    const char* reportPath = std::getenv("BRAW_BENCH_PEAK_REPORT");
    const std::string report = reportPath ? reportPath : "";
    unsetenv("BRAW_BENCH_PEAK_REPORT");
    const int capacity = fcntl(STDIN_FILENO, F_GETPIPE_SZ);
    const std::string ffmpeg = BRAW_BUILD_DIR "/bin/ffmpeg";
    const pid_t pid = fork();
    if (pid == 0) {
        argv[0] = const_cast<char*>(ffmpeg.c_str());
        execv(ffmpeg.c_str(), argv);
        _exit(127);
    }
    if (pid < 0)
        return 1;
    int status = 0;
    struct rusage usage {
    };
    while (wait4(pid, &status, 0, &usage) < 0 && errno == EINTR) {
    }
    if (!report.empty()) {
        if (FILE* out = std::fopen(report.c_str(), "w")) {
            std::fprintf(out, "%ld %ld %d %ld\n", usage.ru_maxrss, parentPeakKb(), capacity, childrenPrivateKb());
            std::fclose(out);
        }
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}
