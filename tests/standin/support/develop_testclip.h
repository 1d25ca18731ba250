// An in-memory clip for development tests: one mosaic for every frame, stored in bands of a few rows.
#pragma once

#include "clip/clipformat.h"

#include <QJsonObject>

#include <algorithm>
#include <cstring>
#include <functional>
#include <random>

namespace standin
{

// Serves one mosaic, computed in the constructor, as each frame of a clip. A value function fills
// it, with flat and noise as ready-made ones, and readBand and readBlockSums both answer from that
// same store, so bands and sums agree. The public fields let a test switch on block sums, make one
// band fail or change the frame count.
class TestClip : public ClipFile
{
public:
    TestClip(uint32_t width, uint32_t height, std::function<uint16_t(uint32_t x, uint32_t y)> value,
             uint32_t rowsPerBand = 7)
        : w(width), h(height), rowsPerBand(rowsPerBand), values(size_t(width) * height)
    {
        // Calls value once per photosite, row by row; noise depends on this order, as it ignores
        // the coordinates.
        for (uint32_t y = 0; y < h; ++y)
            for (uint32_t x = 0; x < w; ++x)
                values[size_t(y) * w + x] = value(x, y);
    }

    // Photosite values by colour: red, green on red rows, green on blue rows, blue.
    static std::function<uint16_t(uint32_t, uint32_t)> flat(uint16_t r, uint16_t g, uint16_t b)
    {
        return [=](uint32_t x, uint32_t y) { return y % 2 == 0 ? (x % 2 == 0 ? r : g) : (x % 2 == 0 ? g : b); };
    }
    static std::function<uint16_t(uint32_t, uint32_t)> noise(unsigned seed)
    {
        // Shared because std::function copies its callable: copies continue one random sequence.
        // Equal seeds give equal clips, with values from 0 to 4095.
        auto engine = std::make_shared<std::mt19937>(seed);
        return [engine](uint32_t, uint32_t) { return uint16_t((*engine)() % 4096); };
    }

    bool blockSums = false; // answer readBlockSums
    int failingBand = -1;   // readBand of this band fails
    uint64_t frames = 3;

    const QJsonObject& description() const override { return json; }
    uint32_t width() const override { return w; }
    uint32_t height() const override { return h; }
    float frameRate() const override { return 24; }
    uint64_t frameCount() const override { return frames; }
    // Rounds up so that leftover rows get a band: 16 rows in bands of 7 make bands of 7, 7 and 2.
    uint32_t bandCount(uint64_t) const override { return (h + rowsPerBand - 1) / rowsPerBand; }
    void bandRows(uint64_t, uint32_t band, uint32_t* firstRow, uint32_t* rowCount) const override
    {
        *firstRow = band * rowsPerBand;
        *rowCount = std::min(rowsPerBand, h - *firstRow);
    }
    bool readBand(uint64_t frame, uint32_t band, uint16_t* mosaic) const override
    {
        // The default of -1 matches no real band. A refused read leaves mosaic untouched.
        if (int(band) == failingBand || frame >= frames)
            return false;
        uint32_t first, count;
        bandRows(frame, band, &first, &count);
        // The band lands at its own place in a full-frame mosaic, so the caller's buffer must hold
        // the whole picture; other rows stay as they were. The 2 is bytes per value.
        std::memcpy(mosaic + size_t(first) * w, values.data() + size_t(first) * w, size_t(count) * w * 2);
        return true;
    }
    bool readBlockSums(uint64_t, uint16_t* sums) const override
    {
        if (!blockSums)
            return false;
        // Only whole 8 by 8 blocks are summed; columns or rows beyond the last whole block are
        // left out.
        for (uint32_t by = 0; by < h / 8; ++by)
            for (uint32_t bx = 0; bx < w / 8; ++bx, sums += 4) {
                std::fill(sums, sums + 4, 0);
                for (uint32_t y = by * 8; y < by * 8 + 8; ++y)
                    for (uint32_t x = bx * 8; x < bx * 8 + 8; ++x)
                        sums[(y % 2) * 2 + x % 2] += values[size_t(y) * w + x];
            }
        return true;
    }
    std::shared_ptr<const AudioTrack> audio() const override { return nullptr; }
    const std::vector<float>& gyroSamples() const override { return gyro; }

private:
    uint32_t w, h, rowsPerBand;
    std::vector<uint16_t> values;
    QJsonObject json;
    std::vector<float> gyro;
};

} // namespace standin
