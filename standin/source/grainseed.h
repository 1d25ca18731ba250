// The seed of a clip's grain: what the clip shows and how it is recorded, so that two clips differ in their
// noise as two takes would, while the same inputs always make the same clip.
#pragma once

#include <QJsonObject>

#include <cstddef>
#include <cstdint>

namespace standin
{

class GrainSeed
{
public:
    // Starts from the description as the clip is recorded with it (its compact JSON, keys in order).
    explicit GrainSeed(const QJsonObject& description);
    // Mixes in the bytes of a picture the clip shows.
    void add(const void* data, size_t bytes);
    // The seed so far; never 0, which is the chart's.
    uint64_t value() const;

private:
    uint64_t state_;
};

} // namespace standin
