// Where the benchmarks find the programs of the build tree and the clips they decode.
#include "bench/support/paths.h"

#include "bench/support/process.h"

#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <system_error>
#include <unistd.h>

namespace
{

class ScratchDirectory
{
public:
    ScratchDirectory()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "braw-bench-XXXXXX").string();
        if (!mkdtemp(pattern.data()))
            throw std::runtime_error("cannot make a scratch directory");
        path = pattern;
    }
    ~ScratchDirectory()
    {
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }
    std::string path;
};

} // namespace

std::string buildPath(const std::string& relative)
{
    return std::string(BRAW_BUILD_DIR) + "/" + relative;
}

std::string scratchDirectory()
{
    static ScratchDirectory directory;
    return directory.path;
}

std::string benchClip(int width, int height, int frames)
{
    const char* kept = std::getenv("BRAW_BENCH_CLIPS");
    const std::string directory = kept && *kept ? kept : scratchDirectory();
    std::filesystem::create_directories(directory);
    const std::string size = std::to_string(width) + "x" + std::to_string(height);
    const std::string path = directory + "/" + size + "-" + std::to_string(frames) + ".braw";
    if (std::filesystem::exists(path))
        return path;
    // Made under another name first, so that a run cut short leaves no half clip for the next one to take.
    const std::string partial = path + ".part" + std::to_string(getpid());
    runToEnd({buildPath("bin/brawclip"), "make", partial, "--size", size, "--frames", std::to_string(frames), "--fps",
              "24"});
    std::filesystem::rename(partial, path);
    return path;
}
