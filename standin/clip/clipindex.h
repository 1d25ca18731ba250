// The clip's private box: its description and where each frame band, the sound and the motion data lie.
#pragma once

#include "clip/boxreader.h"
#include "clip/boxwriter.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <vector>

namespace standin
{

// The private box's type, a child of moov.
constexpr char kPrivateBox[] = "sbrw";
constexpr uint32_t kFormatVersion = 1;

struct ClipIndex {
    QByteArray descriptionJson;
    // Frame f owns bands firstBand[f] .. firstBand[f + 1] - 1; band b lies at bandOffset[b], bandSize[b] bytes.
    std::vector<uint32_t> firstBand{0};
    std::vector<uint64_t> bandOffset;
    std::vector<uint32_t> bandSize;
    // Frame f's block sums lie at sumOffset[f], sumSize[f] bytes (0: the frame has none), with the CRC-32
    // sumChecksum[f]. Clips written before the checksums existed have none (sumChecksum empty).
    std::vector<uint64_t> sumOffset;
    std::vector<uint32_t> sumSize;
    std::vector<uint32_t> sumChecksum;
    uint64_t gyroOffset = 0, gyroFloats = 0;
    uint64_t audioOffset = 0, audioBytes = 0;

    uint64_t frameCount() const { return firstBand.size() - 1; }
    void addFrame(uint64_t offset, const std::vector<uint32_t>& sizes);
    void addBlockSums(uint64_t offset, uint32_t size, uint32_t checksum);
};

void writeClipIndex(BoxWriter& out, const ClipIndex& index);

// Parses the private box; false with a message when it is malformed or any payload lies outside
// [dataStart, dataEnd).
bool readClipIndex(ByteReader body, uint64_t dataStart, uint64_t dataEnd, ClipIndex* index, QString* error);

} // namespace standin
