// The export commands the encoder benchmarks compare.
#include "bench/support/export.h"

#include "bench/support/pairing.h"
#include "bench/support/paths.h"

#include <chrono>
#include <filesystem>
#include <stdexcept>

// The output options stand after the input because ffmpeg applies options to the file that follows
// them. The null muxer discards the result, so no output file is written during a measurement.
std::vector<std::string> bridgeCommand(const std::string& helperPath, const std::string& clip,
                                       const std::vector<std::string>& outputOptions)
{
    std::vector<std::string> command{helperPath, "--ffmpeg", "camera", "-y", "-i", clip};
    command.insert(command.end(), outputOptions.begin(), outputOptions.end());
    command.insert(command.end(), {"-f", "null", "-"});
    return command;
}

// Raw video has no header, so pixel format, size and rate must be given ahead of -i. For 1920 x
// 1080 ffmpeg cuts its input every 1920 * 1080 * 8 = 16588800 bytes.
std::vector<std::string> ffmpegPipeCommand(int width, int height, const std::vector<std::string>& outputOptions)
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
    // The same tail as in bridgeCommand, so that both exports do the same encoding work.
    command.insert(command.end(), outputOptions.begin(), outputOptions.end());
    command.insert(command.end(), {"-f", "null", "-"});
    return command;
}

// Makes the file once and reuses it on later calls. Its name comes from the clip's stem alone and
// only its size is compared, so clips of different content need different stems.
std::string rawFrames(const std::string& clip, int width, int height, int frames)
{
    const std::string raw = scratchDirectory() + "/" + std::filesystem::path(clip).stem().string() + ".rgba64le";
    // Eight bytes a pixel, four channels of 16 bits. The casts come before the products: 48 frames
    // of 4096 x 2160 are 3397386240 bytes, more than an int holds.
    const uintmax_t expected = uintmax_t(width) * uintmax_t(height) * 8 * uintmax_t(frames);
    // The existence test comes first because file_size throws for a missing file.
    if (std::filesystem::exists(raw) && std::filesystem::file_size(raw) == expected)
        return raw;
    // A leftover file of another size is overwritten, which -y allows without a question.
    runToEnd({buildPath("bin/brawhelper"), "--ffmpeg", "camera", "-y", "-i", clip, "-f", "rawvideo", "-pix_fmt",
              "rgba64le", raw});
    if (std::filesystem::file_size(raw) != expected)
        throw std::runtime_error("the raw frames of " + clip + " are not " + std::to_string(expected) + " bytes");
    return raw;
}

std::vector<std::string> serialFeederCommand(const std::string& clip, int frames, int32_t maxSide, bool copy)
{
    std::vector<std::string> command{buildPath("bench/serial_feeder")};
    if (copy)
        command.push_back("--copy");
    command.insert(command.end(), {clip, "0", std::to_string(frames), std::to_string(maxSide)});
    return command;
}

FedRun feedFfmpeg(const std::vector<std::string>& writer, const std::vector<std::string>& ffmpeg)
{
    FedRun run;
    // Started before the pipe and the processes are made, so the time includes starting both
    // programs.
    const auto start = std::chrono::steady_clock::now();
    Pipe pipe(kExportPipeCapacity);
    // Read back from the pipe instead of assumed, so that the result reports the capacity in
    // force.
    run.pipeCapacity = pipeCapacity(pipe.write.get());
    ChildProcess reader(ffmpeg, pipe.read.get(), -1);
    ChildProcess feeder(writer, -1, pipe.write.get());
    // The parent must drop both its ends before waiting. ffmpeg sees the end of its input only
    // once no write end is open, so a copy kept here would leave reader.wait() blocked for good.
    pipe.read.reset();
    pipe.write.reset();
    run.writer = feeder.wait();
    run.ffmpeg = reader.wait();
    run.seconds = secondsSince(start);
    // Checked only after both children have been waited for, so a failure of one leaves neither
    // running.
    if (run.writer.status != 0 || run.ffmpeg.status != 0)
        throw std::runtime_error(writer[0] + " | ffmpeg failed");
    return run;
}

FedRun catIntoFfmpeg(const std::string& raw, const std::vector<std::string>& ffmpeg)
{
    return feedFfmpeg({"/bin/cat", raw}, ffmpeg);
}
