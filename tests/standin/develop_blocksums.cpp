// Block sums stored in clip files: what they hold, and that the eighth scale reads them to the same bytes.
#include "clip/clipformat.h"
#include "clip/scene.h"
#include "develop/develop.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace standin;

namespace
{

// A clip seen without its block sums, as a clip written before they existed.
class WithoutSums : public ClipFile
{
public:
    // Only a reference is kept, so the wrapped clip must outlive this object.
    explicit WithoutSums(const ClipFile& clip) : clip(clip) {}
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
    // Bands are forwarded but block sums are not: a call to readBlockSums gets the answer of
    // ClipFile itself, never the sums stored in the wrapped clip.
    bool readBand(uint64_t f, uint32_t b, uint16_t* mosaic) const override { return clip.readBand(f, b, mosaic); }
    std::shared_ptr<const AudioTrack> audio() const override { return clip.audio(); }
    const std::vector<float>& gyroSamples() const override { return clip.gyroSamples(); }

private:
    const ClipFile& clip;
};

// The ASSERT macros need a function that returns void, so a failed write is only recorded here.
// Callers have to check the returned pointer before using it.
std::unique_ptr<ClipFile> writeChart(const QString& path, uint32_t width, uint32_t height)
{
    QJsonObject description = defaultDescription();
    description["width"] = int(width);
    description["height"] = int(height);
    description["frameCount"] = 2;
    ClipContent content;
    content.description = description;
    content.frame = [description](uint64_t index) { return renderScene(description, index); };
    QString error;
    EXPECT_TRUE(writeClip(path, content, &error)) << error.toStdString();
    return ClipFile::open(path, &error);
}

std::vector<uint16_t> eighth(const ClipFile& clip, uint64_t index, const Look& look)
{
    uint32_t w, h;
    scaledSize(clip.width(), clip.height(), DecodeScale::Eighth, &w, &h);
    // The output has four 16-bit values per pixel of the reduced size, which scaledSize works out.
    std::vector<uint16_t> out(size_t(w) * h * 4);
    EXPECT_TRUE(developFrame(clip, index, DecodeScale::Eighth, look, {}, 4, out.data()));
    return out;
}

} // namespace

TEST(DevelopBlockSums, StoredSumsAreTheMosaicsBlocks)
{
    QTemporaryDir dir;
    const auto clip = writeChart(dir.filePath("sums.braw"), 203, 117); // partial blocks at the right and bottom
    ASSERT_TRUE(clip);
    Mosaic mosaic;
    ASSERT_TRUE(clip->readMosaic(1, &mosaic));
    // Only whole blocks have sums: 203 / 8 is 25 and 117 / 8 is 14, so the last 3 columns and 5
    // rows belong to none. That makes 25 * 14 * 4 = 1400 values.
    const uint32_t blocksWide = 203 / 8, blocksHigh = 117 / 8;
    std::vector<uint16_t> sums(size_t(blocksWide) * blocksHigh * 4);
    ASSERT_TRUE(clip->readBlockSums(1, sums.data()));
    // The steps of 5 and 3 check 27 of the 350 blocks, spread over the frame.
    for (uint32_t by = 0; by < blocksHigh; by += 5)
        for (uint32_t bx = 0; bx < blocksWide; bx += 3) {
            // One sum for each position in the 2x2 colour cell, with the odd row adding 2 and the
            // odd column adding 1. Each adds up 16 photosites, at most 16 * 4095 = 65520, which
            // still fits the 16 bits of a stored sum.
            uint32_t want[4] = {0, 0, 0, 0};
            for (uint32_t y = by * 8; y < by * 8 + 8; ++y)
                for (uint32_t x = bx * 8; x < bx * 8 + 8; ++x)
                    want[(y % 2) * 2 + x % 2] += mosaic.values[size_t(y) * 203 + x];
            for (int c = 0; c < 4; ++c)
                EXPECT_EQ(sums[(size_t(by) * blocksWide + bx) * 4 + c], want[c]) << bx << "," << by << " " << c;
        }
    // The clip has frames 0 and 1, so index 2 is past the end.
    EXPECT_FALSE(clip->readBlockSums(2, sums.data()));

    // A span copied out of the clip keeps them.
    QString error;
    // The span starts at frame 1, which therefore becomes frame 0 of the copy.
    ASSERT_TRUE(writeClipSpan(*clip, 1, 1, dir.filePath("span.braw"), {}, &error)) << error.toStdString();
    const auto span = ClipFile::open(dir.filePath("span.braw"), &error);
    ASSERT_TRUE(span) << error.toStdString();
    std::vector<uint16_t> copied(sums.size());
    ASSERT_TRUE(span->readBlockSums(0, copied.data()));
    EXPECT_EQ(copied, sums);
}

TEST(DevelopBlockSums, EighthScaleGivesTheSameBytesWithAndWithoutThem)
{
    QTemporaryDir dir;
    const auto clip = writeChart(dir.filePath("sums.braw"), 256, 144);
    ASSERT_TRUE(clip);
    Look look;
    look.highlightRecovery = true;
    look.gamma = "Blackmagic Design Extended Video";
    // Both views read the same file, so any difference in the output can only come from using the
    // stored sums.
    const WithoutSums plain(*clip);
    for (uint64_t frame : {0, 1})
        EXPECT_EQ(eighth(*clip, frame, look), eighth(plain, frame, look)) << frame;
}
