// Gyroscope samples from the stored ones, with the shapes that bend a read.
#include "gyrosamples.h"

#include "clip/clipformat.h"
#include "faults.h"

#include <QJsonObject>

#include <algorithm>
#include <cmath>

namespace standin
{

void readGyroSamples(const ClipFile& file, uint32_t first, uint32_t count, uint32_t stride, float* buffer)
{
    const std::vector<float>& stored = file.gyroSamples();
    const uint32_t storedSize = uint32_t(file.description().value("gyro").toObject().value("size").toInt());
    const size_t storedCount = storedSize ? stored.size() / storedSize : 0;
    for (uint32_t i = 0; i < count; ++i) {
        float* out = buffer + size_t(i) * stride;
        std::fill(out, out + stride, 0.0f);
        if (storedCount == 0)
            continue;
        const float* in = stored.data() + ((uint64_t(first) + i) % storedCount) * storedSize;
        std::copy(in, in + std::min(stride, storedSize), out);
    }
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

} // namespace standin
