// Gyroscope samples from the stored ones, with the shapes that bend a read.
#include "sdk/gyrosamples.h"

#include "clip/clipformat.h"
#include "sdk/faults.h"

#include <QJsonObject>

#include <algorithm>
#include <cmath>
#include <vector>

namespace standin
{

namespace
{

// Stored samples [first, first + count) of storedSize floats, each cut or padded to stride floats. They are
// read from the clip as needed: the stored data of a long clip is far larger than one block.
bool copyStored(const ClipFile& file, uint64_t first, uint32_t count, uint32_t storedSize, uint32_t stride, float* out)
{
    if (stride == storedSize)
        return file.readGyroFloats(first * storedSize, uint64_t(count) * storedSize, out);
    thread_local std::vector<float> stored;
    stored.resize(size_t(count) * storedSize);
    if (!file.readGyroFloats(first * storedSize, stored.size(), stored.data()))
        return false;
    const uint32_t kept = std::min(stride, storedSize);
    for (uint32_t i = 0; i < count; ++i) {
        float* sample = out + size_t(i) * stride;
        std::copy_n(stored.data() + size_t(i) * storedSize, kept, sample);
        std::fill(sample + kept, sample + stride, 0.0f);
    }
    return true;
}

// The gyroSampleValue shape: one value of the block replaced when its sample lies in it.
void bendValue(uint32_t first, uint32_t count, uint32_t stride, float* buffer)
{
    const QJsonObject bent = faults().shape("gyroSampleValue").toObject();
    if (bent.isEmpty())
        return;
    const int64_t sample = bent.value("sample").toInteger(-1);
    const int64_t index = bent.value("index").toInteger(0);
    if (sample < int64_t(first) || sample >= int64_t(first) + count || index < 0 || index >= int64_t(stride))
        return;
    const QJsonValue given = bent.value("value");
    const QString word = given.toString();
    float value = float(given.toDouble());
    if (word == QLatin1String("nan"))
        value = std::nanf("");
    else if (word == QLatin1String("inf"))
        value = INFINITY;
    else if (word == QLatin1String("-inf"))
        value = -INFINITY;
    buffer[size_t(sample - first) * stride + size_t(index)] = value;
}

} // namespace

bool readGyroSamples(const ClipFile& file, uint32_t first, uint32_t count, uint32_t stride, float* buffer)
{
    const uint32_t storedSize = uint32_t(file.description().value("gyro").toObject().value("size").toInt());
    const uint64_t storedCount = storedSize ? file.gyroFloatCount() / storedSize : 0;
    if (storedCount == 0) {
        std::fill(buffer, buffer + size_t(count) * stride, 0.0f);
    } else {
        // Sample i is stored sample i modulo the stored count: runs of consecutive stored samples.
        for (uint32_t done = 0; done < count;) {
            const uint64_t from = (uint64_t(first) + done) % storedCount;
            const auto run = uint32_t(std::min<uint64_t>(count - done, storedCount - from));
            if (!copyStored(file, from, run, storedSize, stride, buffer + size_t(done) * stride))
                return false;
            done += run;
        }
    }
    bendValue(first, count, stride, buffer);
    return true;
}

} // namespace standin
