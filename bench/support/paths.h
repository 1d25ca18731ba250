// Where the benchmarks find the programs of the build tree and the clips they decode.
#pragma once

#include <string>

// build/bin/brawhelper and the rest of the build tree's installation.
std::string buildPath(const std::string& relative);

// A stand-in clip of width x height with frames frames at 24 fps, made with brawclip on first use. The clips
// live in $BRAW_BENCH_CLIPS when it is set (kept there for the next run), otherwise in a directory of this
// process that goes when it exits.
std::string benchClip(int width, int height, int frames);

// A scratch directory of this process, removed with everything in it at exit.
std::string scratchDirectory();
