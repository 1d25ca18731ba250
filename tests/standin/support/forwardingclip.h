// A clip that answers every question with another clip's answer, for tests that change one or two answers.
#pragma once

#include "clip/clipformat.h"

namespace standin
{

// Passes each call on to the clip it was given, so a derived test clip overrides only the answers
// it wants to change. The answers stay independent of each other: overriding one does not alter
// what the others return.
class ForwardingClip : public ClipFile
{
public:
    explicit ForwardingClip(const ClipFile& clip) : clip(clip) {}
    const QJsonObject& description() const override { return clip.description(); }
    uint32_t width() const override { return clip.width(); }
    uint32_t height() const override { return clip.height(); }
    float frameRate() const override { return clip.frameRate(); }
    uint64_t frameCount() const override { return clip.frameCount(); }
    uint32_t bandCount(uint64_t f) const override { return clip.bandCount(f); }
    void bandRows(uint64_t f, uint32_t b, uint32_t* first, uint32_t* count) const override
    {
        clip.bandRows(f, b, first, count);
    }
    bool readBand(uint64_t f, uint32_t b, uint16_t* mosaic) const override { return clip.readBand(f, b, mosaic); }
    // Goes straight to the wrapped clip, so a subclass that changes readBand's pixels still hands
    // out the original stored bytes unless it overrides this too.
    bool readStoredBand(uint64_t f, uint32_t b, std::vector<uint8_t>* bytes) const override
    {
        return clip.readStoredBand(f, b, bytes);
    }
    bool readBlockSums(uint64_t f, uint16_t* sums) const override { return clip.readBlockSums(f, sums); }
    bool storesBlockSums(uint64_t f) const override { return clip.storesBlockSums(f); }
    std::shared_ptr<const AudioTrack> audio() const override { return clip.audio(); }
    const std::vector<float>& gyroSamples() const override { return clip.gyroSamples(); }
    // The count and the ranged read are forwarded along with gyroSamples, so that all three
    // describe the same samples.
    uint64_t gyroFloatCount() const override { return clip.gyroFloatCount(); }
    bool readGyroFloats(uint64_t first, uint64_t count, float* out) const override
    {
        return clip.readGyroFloats(first, count, out);
    }

protected:
    // Held by reference, not owned: the wrapped clip must outlive this object. Subclasses can ask
    // it for the unchanged answer.
    const ClipFile& clip;
};

} // namespace standin
