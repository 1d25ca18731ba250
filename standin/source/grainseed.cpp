// A 64-bit hash over the description and the pictures: FNV-1a over 8-byte words, mixed once more at the end.
#include "source/grainseed.h"

#include "clip/sensornoise.h"

#include <QJsonDocument>

#include <cstring>

namespace standin
{

namespace
{

constexpr uint64_t kOffset = 0xCBF29CE484222325ull, kPrime = 0x100000001B3ull;

} // namespace

GrainSeed::GrainSeed(const QJsonObject& description) : state_(kOffset)
{
    const QByteArray text = QJsonDocument(description).toJson(QJsonDocument::Compact);
    add(text.constData(), size_t(text.size()));
}

void GrainSeed::add(const void* data, size_t bytes)
{
    const auto* p = static_cast<const unsigned char*>(data);
    size_t i = 0;
    for (; i + 8 <= bytes; i += 8) {
        uint64_t word;
        std::memcpy(&word, p + i, 8);
        state_ = (state_ ^ word) * kPrime;
    }
    for (; i < bytes; ++i)
        state_ = (state_ ^ p[i]) * kPrime;
    state_ = (state_ ^ bytes) * kPrime;
}

uint64_t GrainSeed::value() const
{
    uint64_t mixed = state_;
    const uint64_t seed = splitMix(mixed);
    return seed != 0 ? seed : 1;
}

} // namespace standin
