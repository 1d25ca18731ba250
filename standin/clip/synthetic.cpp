// Synthetic sound and motion data for the clips that `brawclip make` writes.
#include "clip/synthetic.h"

#include <cmath>

namespace standin
{

namespace
{

// Makes a sine tone and a motion signal, computing each value straight from its sample index with
// no running state. Time is derived from the index rather than summed step by step, so rounding
// errors do not build up over a long clip.
constexpr double kPi = 3.14159265358979323846;

// Deterministic noise in [-1, 1) from a position, without state, so every sample can be made on its own.
double hashNoise(uint64_t a, uint64_t b)
{
    uint64_t z = a * 0x9E3779B97F4A7C15ull + b * 0xD1B54A32D192ED03ull + 0x2545F4914F6CDD1Dull;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    z ^= z >> 31;
    // The top 53 bits fit a double exactly; divided by 2^52 they span [0, 2), which the
    // subtraction centres on 0.
    return double(z >> 11) / double(uint64_t(1) << 52) - 1.0;
}

} // namespace

std::shared_ptr<AudioTrack> syntheticTone(uint32_t sampleRate, uint32_t channels, uint32_t bitDepth,
                                          uint64_t sampleCount)
{
    auto track = std::make_shared<AudioTrack>();
    track->sampleRate = sampleRate;
    track->channels = channels;
    track->bitDepth = bitDepth;
    const uint32_t bytes = bitDepth / 8;
    const double full = bitDepth == 24 ? 8388607.0 : 32767.0;
    track->pcm.resize(sampleCount * channels * bytes);
    uint8_t* out = track->pcm.data();
    for (uint64_t i = 0; i < sampleCount; ++i) {
        const double t = double(i) / sampleRate;
        for (uint32_t c = 0; c < channels; ++c) {
            const double frequency = c == 0 ? 440.0 : 660.0;
            const auto v = int32_t(std::lround(0.25 * full * std::sin(2 * kPi * frequency * t)));
            // Shifting the unsigned form writes the low byte first and keeps two's complement: -2
            // in 16 bits goes out as FE, FF.
            for (uint32_t b = 0; b < bytes; ++b)
                *out++ = uint8_t(uint32_t(v) >> (8 * b));
        }
    }
    return track;
}

std::vector<float> syntheticMotion(double rate, uint64_t count, uint32_t size)
{
    std::vector<float> samples(count * size);
    // A zero, negative, infinite or NaN rate gives a step of 0, so time stands still and only the
    // noise differs between samples.
    const double step = rate > 0 && std::isfinite(rate) ? 1.0 / rate : 0.0;
    for (uint64_t i = 0; i < count; ++i) {
        const double t = double(i) * step;
        for (uint32_t k = 0; k < size; ++k) {
            const double noise = hashNoise(i, k);
            double v = 0;
            // k shifts both frequency and phase so that the axes do not move together: their sways
            // run at 0.3, 0.47 and 0.64 Hz.
            if (k < 3) // a slow sway on each axis with a faster tremor and sensor noise
                v = 0.05 * std::sin(2 * kPi * (0.3 + 0.17 * k) * t + k) + 0.01 * std::sin(2 * kPi * 7.0 * t + 2 * k) +
                    0.002 * noise;
            else if (k < 6)
                v = (k == 5 ? 9.81 : 0.0) + 0.2 * std::sin(2 * kPi * (0.5 + 0.1 * k) * t) + 0.02 * noise;
            else
                v = std::sin(2 * kPi * 0.05 * t + k) + 0.01 * noise;
            samples[i * size + k] = float(v);
        }
    }
    return samples;
}

} // namespace standin
