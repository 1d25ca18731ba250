// The export commands the encoder benchmarks compare: the helper's bridge into ffmpeg, cat of the same raw
// frames into the same ffmpeg through a pipe of the same capacity, and serial_feeder, the bridge's order of
// work without the bridge, into the same ffmpeg through the same pipe.
#pragma once

#include "bench/support/process.h"

#include <cstdint>
#include <string>
#include <vector>

// The capacity the bridge raises ffmpeg's input pipe to, and so the capacity of the references' pipe.
constexpr int kExportPipeCapacity = 1 << 20;

// brawhelper --ffmpeg camera -y -i CLIP [OUTPUT OPTIONS] -f null -, with the helper at helperPath. The output
// options are ffmpeg's, such as {"-vf", "scale=..."} or {"-c:v", "ffv1"}.
std::vector<std::string> bridgeCommand(const std::string& helperPath, const std::string& clip,
                                       const std::vector<std::string>& outputOptions);

// The ffmpeg command the bridge runs for the same export, reading width x height rgba64le frames from its
// standard input.
std::vector<std::string> ffmpegPipeCommand(int width, int height, const std::vector<std::string>& outputOptions);

// serial_feeder [--copy] CLIP 0 FRAMES MAXSIDE: the clip's frames decoded at the scale the bridge chooses for
// maxSide and written one after another, each fully before the next decode (see support/serialfeeder.cpp).
std::vector<std::string> serialFeederCommand(const std::string& clip, int frames, int32_t maxSide, bool copy);

// The clip's frames at full size as one raw rgba64le file, written by the bridge (which streams the same bytes
// as the interactive mode) into the scratch directory.
std::string rawFrames(const std::string& clip, int width, int height, int frames);

struct FedRun {
    double seconds = 0; // from starting the writer and ffmpeg to both having ended
    Finished writer;
    Finished ffmpeg;
    int pipeCapacity = 0;
};

// WRITER | ffmpeg..., the pipe made here with kExportPipeCapacity; throws when either fails.
FedRun feedFfmpeg(const std::vector<std::string>& writer, const std::vector<std::string>& ffmpeg);

// cat RAW | ffmpeg..., through feedFfmpeg.
FedRun catIntoFfmpeg(const std::string& raw, const std::vector<std::string>& ffmpeg);
