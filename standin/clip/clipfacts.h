// The facts of a clip description that the file layout depends on, checked against their limits.
#pragma once

#include <QJsonObject>
#include <QString>

#include <cstdint>

namespace standin
{

// Largest mosaic side and area the format accepts: far above any camera, small enough that sizes never
// overflow and a corrupt description cannot ask for an absurd allocation.
constexpr uint32_t kMaxSide = 32768;
constexpr uint64_t kMaxArea = uint64_t(1) << 28;
constexpr uint64_t kMaxFrames = uint64_t(1) << 31;
// The highest ISO a recorded clip may give, "iso" and every "isoChoices" entry: far above any camera's, and
// well inside the attribute's 32-bit type.
constexpr double kMaxRecordedIso = 1000000;

struct ClipFacts {
    uint32_t width = 0;
    uint32_t height = 0;
    float frameRate = 0;
    uint64_t frameCount = 0;
    bool hasAudio = false;
    uint32_t sampleRate = 0, channels = 0, bitDepth = 0;
    uint64_t sampleCount = 0;
    bool hasGyro = false;
    uint64_t gyroCount = 0;
    uint32_t gyroSize = 0;

    uint64_t audioBytes() const { return sampleCount * channels * (bitDepth / 8); }
};

// Reads and checks "width", "height", "frameRate", "frameCount", "audio" and "gyro", and checks the recorded
// "kelvin", "tint", "exposure", "iso", "isoChoices", "blackLevel" and "whiteLevel" (when present) against what
// a camera can record; false with a message naming the first key that is missing or out of range.
bool readClipFacts(const QJsonObject& description, ClipFacts* facts, QString* error);

// Whether value is a whole number in [0, max]; it is then stored in out.
bool wholeNumber(const QJsonValue& value, double max, uint64_t* out);

} // namespace standin
