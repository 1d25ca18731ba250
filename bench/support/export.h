// The export commands the encoder benchmarks compare: the helper's bridge into ffmpeg, and cat of the same raw
// frames into the same ffmpeg through a pipe of the same capacity.
#pragma once

#include "process.h"

#include <string>
#include <vector>

// The capacity the bridge raises ffmpeg's input pipe to, and so the capacity of the cat reference's pipe.
constexpr int kExportPipeCapacity = 1 << 20;

// brawhelper --ffmpeg camera -y -i CLIP [-vf FILTER] -f null -, with the helper at helperPath.
std::vector<std::string> bridgeCommand(const std::string& helperPath, const std::string& clip,
                                       const std::string& filter);

// The ffmpeg command the bridge runs for the same export, reading width x height rgba64le frames from its
// standard input.
std::vector<std::string> ffmpegPipeCommand(int width, int height, const std::string& filter);

// The clip's frames at full size as one raw rgba64le file, written by the bridge (which streams the same bytes
// as the interactive mode) into the scratch directory.
std::string rawFrames(const std::string& clip, int width, int height, int frames);

struct CatRun {
    double seconds = 0; // from starting cat and ffmpeg to both having ended
    Finished ffmpeg;
    int pipeCapacity = 0;
};

// cat RAW | ffmpeg..., the pipe made here with kExportPipeCapacity; throws when either fails.
CatRun catIntoFfmpeg(const std::string& raw, const std::vector<std::string>& ffmpeg);
