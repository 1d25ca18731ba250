// The export commands the encoder benchmarks compare.
#include "export.h"

#include "pairing.h"
#include "paths.h"

#include <chrono>
#include <filesystem>
#include <stdexcept>

std::vector<std::string> bridgeCommand(const std::string& helperPath, const std::string& clip,
                                       const std::string& filter)
{
    std::vector<std::string> command{helperPath, "--ffmpeg", "camera", "-y", "-i", clip};
    if (!filter.empty())
        command.insert(command.end(), {"-vf", filter});
    command.insert(command.end(), {"-f", "null", "-"});
    return command;
}

std::vector<std::string> ffmpegPipeCommand(int width, int height, const std::string& filter)
{
    std::vector<std::string> command{buildPath("bin/ffmpeg"),
                                     "-y",
                                     "-f",
                                     "rawvideo",
                                     "-pixel_format",
                                     "rgba64le",
                                     "-video_size",
                                     std::to_string(width) + "x" + std::to_string(height),
                                     "-framerate",
                                     "24",
                                     "-i",
                                     "pipe:0"};
    if (!filter.empty())
        command.insert(command.end(), {"-vf", filter});
    command.insert(command.end(), {"-f", "null", "-"});
    return command;
}

std::string rawFrames(const std::string& clip, int width, int height, int frames)
{
    const std::string raw = scratchDirectory() + "/" + std::filesystem::path(clip).stem().string() + ".rgba64le";
    const uintmax_t expected = uintmax_t(width) * uintmax_t(height) * 8 * uintmax_t(frames);
    if (std::filesystem::exists(raw) && std::filesystem::file_size(raw) == expected)
        return raw;
    runToEnd({buildPath("bin/brawhelper"), "--ffmpeg", "camera", "-y", "-i", clip, "-f", "rawvideo", "-pix_fmt",
              "rgba64le", raw});
    if (std::filesystem::file_size(raw) != expected)
        throw std::runtime_error("the raw frames of " + clip + " are not " + std::to_string(expected) + " bytes");
    return raw;
}

CatRun catIntoFfmpeg(const std::string& raw, const std::vector<std::string>& ffmpeg)
{
    CatRun run;
    const auto start = std::chrono::steady_clock::now();
    Pipe pipe(kExportPipeCapacity);
    run.pipeCapacity = pipeCapacity(pipe.write.get());
    ChildProcess reader(ffmpeg, pipe.read.get(), -1);
    ChildProcess writer({"/bin/cat", raw}, -1, pipe.write.get());
    pipe.read.reset();
    pipe.write.reset();
    const Finished cat = writer.wait();
    run.ffmpeg = reader.wait();
    run.seconds = secondsSince(start);
    if (cat.status != 0 || run.ffmpeg.status != 0)
        throw std::runtime_error("cat | ffmpeg failed");
    return run;
}
