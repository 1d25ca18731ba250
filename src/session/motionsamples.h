// A clip's gyroscope samples kept as the SDK's floats, read and checked, beside the gyroscope object.
#pragma once

#include <QJsonArray>
#include <QJsonObject>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

class Session;

// Every sample of the clip, finite, in sample order: count x size floats and nothing more, so the largest
// extraction (10,000,000 samples of 16 floats) holds 640 MB rather than a JSON document of several GB.
struct MotionSamples {
    uint32_t size = 0; // floats per sample
    std::vector<float> values;

    size_t count() const { return size ? values.size() / size : 0; }
    const float* sample(size_t index) const { return values.data() + index * size; }
};

struct GyroReading {
    QJsonObject object;                   // the gyroscope object without "samples"
    std::optional<MotionSamples> samples; // present when samples were asked for and "available" is true
};

// The gyroscope object of the session's clip; with samples true every sample is read and checked first, so
// a failure (the messages of Session::gyro) leaves before anything of a reply exists.
GyroReading readGyro(Session& session, bool samples);

// The "samples" array of the gyroscope object: one array of size numbers per sample, each float widened.
QJsonArray samplesArray(const MotionSamples& samples);
