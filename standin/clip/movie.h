// The standard QuickTime part of a clip's movie box: movie header, video track and sound track.
#pragma once

#include "clip/boxwriter.h"
#include "clip/recordedvalues.h"

#include <cstdint>
#include <vector>

namespace standin
{

// The stand-in's own codec of the video sample entry; players list the track as an unknown codec.
constexpr char kVideoCodec[] = "sbrw";

struct MovieLayout {
    uint32_t width = 0;
    uint32_t height = 0;
    float frameRate = float(kRecordedFrameRate);
    std::vector<uint64_t> frameOffsets; // one sample (and one chunk) per frame
    std::vector<uint32_t> frameSizes;
    bool hasAudio = false;
    uint32_t sampleRate = 48000;
    uint32_t channels = 2;
    uint32_t bitDepth = 16;
    uint64_t audioOffset = 0; // all sound in one chunk of little-endian PCM
    uint64_t audioFrames = 0; // samples per channel
};

// Appends the mvhd box and the tracks (the caller wraps them in moov with its private box).
void writeMovieTracks(BoxWriter& out, const MovieLayout& layout);

} // namespace standin
