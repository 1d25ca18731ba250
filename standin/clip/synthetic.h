// Synthetic sound and motion data for the clips that `brawclip make` writes.
#pragma once

#include "clip/clipformat.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace standin
{

// A steady tone, 440 Hz on the first channel and a fifth higher on the others, at a quarter of full scale:
// sampleCount samples per channel of 16- or 24-bit little-endian PCM.
std::shared_ptr<AudioTrack> syntheticTone(uint32_t sampleRate, uint32_t channels, uint32_t bitDepth,
                                          uint64_t sampleCount);

// count samples of size floats from a camera held by hand at rate samples a second: the first three values
// are smooth angular rates (radians per second) with a little noise, the next three an accelerometer
// (metres per second squared, gravity on the third axis), any further ones slow drifting values. The same
// arguments always give the same samples.
std::vector<float> syntheticMotion(double rate, uint64_t count, uint32_t size);

} // namespace standin
