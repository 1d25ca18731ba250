// Stands where the helper looks for ffmpeg in the export memory benchmark's copy of the build tree. It runs the
// build tree's ffmpeg as its child on the same standard channels and arguments, and once ffmpeg has ended it
// writes "FFMPEG_PEAK_KB HELPER_PEAK_KB PIPE_CAPACITY OTHERS OTHERS_PRIVATE_KB OTHERS_NAMES\n" to the file
// $BRAW_BENCH_PEAK_REPORT names: ffmpeg's peak resident size from wait4, the helper's (its parent's) high-water
// mark at that moment, the capacity of the pipe ffmpeg read, and how many other children the helper has then,
// their private memory together and their program names (comma-separated, "-" for none). The helper starts one
// other child beside ffmpeg, its lifeline watcher, which waits for the helper to go: in neither peak, but memory
// the export holds. By then the helper has sent every frame; only its teardown is left. It exits with ffmpeg's
// status (128 + the signal when a signal ended it).
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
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

std::string programName(const std::string& pid)
{
    FILE* comm = std::fopen(("/proc/" + pid + "/comm").c_str(), "r");
    if (!comm)
        return "?";
    char name[64] = "";
    const bool read = std::fscanf(comm, "%63s", name) == 1;
    std::fclose(comm);
    return read ? name : "?";
}

struct OtherChildren {
    int count = 0;
    long privateKb = 0;
    std::string names;
};

// The helper's running children other than this process, whichever of its threads started them.
OtherChildren helpersOtherChildren()
{
    OtherChildren others;
    const std::string helper = "/proc/" + std::to_string(getppid()) + "/task";
    const std::string self = std::to_string(getpid());
    DIR* tasks = opendir(helper.c_str());
    if (!tasks)
        return {-1, 0, ""};
    while (const dirent* task = readdir(tasks)) {
        FILE* children =
            task->d_name[0] == '.' ? nullptr : std::fopen((helper + "/" + task->d_name + "/children").c_str(), "r");
        if (!children)
            continue;
        char pid[32];
        while (std::fscanf(children, "%31s", pid) == 1) {
            if (pid == self)
                continue;
            ++others.count;
            others.privateKb += privateKb(pid);
            others.names += (others.names.empty() ? "" : ",") + programName(pid);
        }
        std::fclose(children);
    }
    closedir(tasks);
    return others;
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
            const OtherChildren others = helpersOtherChildren();
            std::fprintf(out, "%ld %ld %d %d %ld %s\n", usage.ru_maxrss, parentPeakKb(), capacity, others.count,
                         others.privateKb, others.names.empty() ? "-" : others.names.c_str());
            std::fclose(out);
        }
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}
