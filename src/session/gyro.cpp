// Gyroscope samples: whether the clip has motion data, its description and metadata, and the samples.
#include "session/conversions.h"
#include "session/metadata.h"
#include "session/motionsamples.h"
#include "session/session.h"
#include "session/sessionmessages.h"

#include <QJsonArray>

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <vector>

namespace
{

// Caps that bound the read buffer at 256 KiB and the sample list at 160 million values.
constexpr uint32_t kMaxSampleCount = 10000000;
constexpr uint32_t kMaxSampleSize = 16;
constexpr uint32_t kBlockSamples = 4096;

struct MotionFacts {
    float rate = 0;
    uint32_t count = 0;
    uint32_t size = 0;
    bool read = false;

    // NaN fails "rate > 0" as it should.
    bool available() const { return read && rate > 0 && count != 0 && size > 2; }
};

// Each value is read only when every read before it succeeded, and kept only from a read that succeeded.
MotionFacts readFacts(IBlackmagicRawClipGyroscopeMotion* motion)
{
    MotionFacts facts;
    if (!motion)
        return facts;
    float rate = 0;
    if (motion->GetSampleRate(&rate) < 0)
        return facts;
    facts.rate = rate;
    uint32_t count = 0;
    if (motion->GetSampleCount(&count) < 0)
        return facts;
    facts.count = count;
    uint32_t size = 0;
    if (motion->GetSampleSize(&size) < 0)
        return facts;
    facts.size = size;
    facts.read = true;
    return facts;
}

// Reads every sample in blocks into the one block buffer and keeps them as floats once checked.
MotionSamples readSamples(IBlackmagicRawClipGyroscopeMotion* motion, const MotionFacts& facts)
{
    if (facts.count > kMaxSampleCount || facts.size > kMaxSampleSize)
        throw std::runtime_error(sessionmessages::kGyroOutOfRange);
    std::vector<float> buffer(size_t(facts.size) * kBlockSamples, 0.0f);
    MotionSamples samples;
    samples.size = facts.size;
    // Reserved whole, so the store never grows by copying: its pages fill as the blocks arrive.
    samples.values.reserve(size_t(facts.count) * facts.size);
    uint32_t start = 0;
    while (start < facts.count) {
        const uint32_t remaining = facts.count - start;
        uint32_t got = 0;
        require(
            motion->GetSampleRange(start, remaining < kBlockSamples ? remaining : kBlockSamples, buffer.data(), &got),
            "Read gyroscope samples");
        if (got == 0 || got > kBlockSamples || got > remaining)
            throw std::runtime_error(sessionmessages::kInvalidGyroRange);
        const auto block = buffer.begin() + ptrdiff_t(size_t(got) * facts.size);
        if (!std::all_of(buffer.begin(), block, [](float value) { return std::isfinite(value); }))
            throw std::runtime_error(sessionmessages::kNonFiniteGyroSample);
        samples.values.insert(samples.values.end(), buffer.begin(), block);
        start += got;
    }
    return samples;
}

} // namespace

GyroReading readGyro(Session& session, bool samples)
{
    GyroReading reading;
    QJsonObject& result = reading.object;
    SdkRef<IBlackmagicRawClipGyroscopeMotion> motion;
    if (session.clip->QueryInterface(IID_IBlackmagicRawClipGyroscopeMotion, motion.outVoid()) < 0)
        motion.reset();
    const MotionFacts facts = readFacts(motion.get());
    result.insert(QStringLiteral("available"), facts.available());
    result.insert(QStringLiteral("rate"), double(facts.rate));
    result.insert(QStringLiteral("count"), double(facts.count));
    result.insert(QStringLiteral("size"), qint64(facts.size));

    SdkRef<IBlackmagicRawMetadataIterator> metadata;
    if (session.clip->GetMetadataIterator(metadata.out()) >= 0 && metadata)
        result.insert(QStringLiteral("metadata"), metadataObject(metadata.get()));

    if (samples && facts.available())
        reading.samples = readSamples(motion.get(), facts);
    return reading;
}

QJsonArray samplesArray(const MotionSamples& samples)
{
    QJsonArray array;
    for (size_t i = 0; i < samples.count(); ++i) {
        QJsonArray sample;
        for (uint32_t j = 0; j < samples.size; ++j)
            sample.append(double(samples.sample(i)[j]));
        array.append(sample);
    }
    return array;
}

QJsonObject Session::gyro(bool samples)
{
    GyroReading reading = readGyro(*this, samples);
    if (reading.samples)
        reading.object.insert(QStringLiteral("samples"), samplesArray(*reading.samples));
    return reading.object;
}
