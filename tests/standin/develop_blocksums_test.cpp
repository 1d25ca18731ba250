// Block sums stored in clip files: what they hold, and that the eighth scale reads them to the same bytes.
#include "clip/clipformat.h"
#include "clip/scene.h"
#include "develop/develop.h"
#include "tests/standin/support/forwardingclip.h"
#include "tests/standin/support/mosaicread.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace standin;

namespace
{

// A clip seen without its block sums, as a clip written before they existed.
class WithoutSums : public ForwardingClip
{
public:
    using ForwardingClip::ForwardingClip;
    // Refusing the read makes the eighth scale work from the mosaic, which is the path the stored
    // sums are compared with.
    bool readBlockSums(uint64_t, uint16_t*) const override { return false; }
    bool storesBlockSums(uint64_t) const override { return false; }
};

// Returns a two-frame chart clip opened for reading. A failed write is recorded without stopping,
// because the ASSERT macros can't be used in a function that returns a value, so callers check the
// pointer themselves.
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

// Develops one frame at the eighth scale with four values per pixel. The tests compare these
// buffers for equality, so not even a rounding difference is accepted.
std::vector<uint16_t> eighth(const ClipFile& clip, uint64_t index, const Look& look)
{
    uint32_t w, h;
    scaledSize(clip.width(), clip.height(), DecodeScale::Eighth, &w, &h);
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
    ASSERT_TRUE(readMosaic(*clip, 1, &mosaic));
    // The divisions round down, so the 3 columns and 5 rows left over at the edges have no sums.
    const uint32_t blocksWide = 203 / 8, blocksHigh = 117 / 8;
    std::vector<uint16_t> sums(size_t(blocksWide) * blocksHigh * 4);
    ASSERT_TRUE(clip->readBlockSums(1, sums.data()));
    for (uint32_t by = 0; by < blocksHigh; by += 5)
        for (uint32_t bx = 0; bx < blocksWide; bx += 3) {
            // Sums are kept by position in the 2x2 colour cell: even row and even column go to 0,
            // odd row and odd column to 3. The wider type here would show a total that no longer
            // fits 16 bits; with 12-bit values the largest is 65520.
            uint32_t want[4] = {0, 0, 0, 0};
            for (uint32_t y = by * 8; y < by * 8 + 8; ++y)
                for (uint32_t x = bx * 8; x < bx * 8 + 8; ++x)
                    want[(y % 2) * 2 + x % 2] += mosaic.values[size_t(y) * 203 + x];
            for (int c = 0; c < 4; ++c)
                EXPECT_EQ(sums[(size_t(by) * blocksWide + bx) * 4 + c], want[c]) << bx << "," << by << " " << c;
        }
    EXPECT_FALSE(clip->readBlockSums(2, sums.data()));

    // A span copied out of the clip keeps them.
    QString error;
    ASSERT_TRUE(writeClipSpan(*clip, 1, 1, dir.filePath("span.braw"), {}, &error)) << error.toStdString();
    const auto span = ClipFile::open(dir.filePath("span.braw"), &error);
    ASSERT_TRUE(span) << error.toStdString();
    std::vector<uint16_t> copied(sums.size());
    // Frame 0 of the span is frame 1 of the source, so its sums must match those read from frame 1
    // above.
    ASSERT_TRUE(span->readBlockSums(0, copied.data()));
    EXPECT_EQ(copied, sums);
}

TEST(DevelopBlockSums, EighthScaleGivesTheSameBytesWithAndWithoutThem)
{
    QTemporaryDir dir;
    // Both sides divide by 8 without remainder, which gives 32 by 18 whole blocks.
    const auto clip = writeChart(dir.filePath("sums.braw"), 256, 144);
    ASSERT_TRUE(clip);
    Look look;
    look.highlightRecovery = true;
    look.gamma = "Blackmagic Design Extended Video";
    const WithoutSums plain(*clip);
    for (uint64_t frame : {0, 1})
        EXPECT_EQ(eighth(*clip, frame, look), eighth(plain, frame, look)) << frame;
}

namespace
{

QByteArray fileBytes(const QString& path)
{
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    return file.readAll();
}

void writeBytes(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    // A failed ASSERT leaves only this helper, and the calling test goes on with its next line.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(file.write(bytes), bytes.size());
}

// Where frame index's block sums lie in the file, found by their bytes.
qsizetype sumsOffset(const ClipFile& clip, const QByteArray& bytes, uint64_t index)
{
    // The buffer must have exactly the size of the stored sums, four 16-bit values per whole
    // block, because all of its bytes are searched for.
    std::vector<uint16_t> sums(size_t(clip.width() / 8) * (clip.height() / 8) * 4);
    EXPECT_TRUE(clip.readBlockSums(index, sums.data()));
    const QByteArray stored(reinterpret_cast<const char*>(sums.data()), qsizetype(sums.size() * 2));
    const qsizetype at = bytes.indexOf(stored);
    EXPECT_GE(at, 0);
    // The bytes may occur only once; otherwise the caller could damage some other part of the file
    // than this frame's sums.
    EXPECT_EQ(bytes.indexOf(stored, at + 1), -1);
    return at;
}

} // namespace

TEST(DevelopBlockSums, DamagedSumsAreNotUsedAndVerifyingNamesThem)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("sums.braw");
    const auto clip = writeChart(path, 256, 144);
    ASSERT_TRUE(clip);
    const Look look;
    // Developed before any damage, as the reference for the damaged copy.
    const std::vector<uint16_t> intact = eighth(*clip, 1, look);
    QByteArray bytes = fileBytes(path);
    const qsizetype at = sumsOffset(*clip, bytes, 1);
    // Two bytes changed so that the block's sum stays plausible: without a checksum nothing would notice.
    bytes[at + 40] = char(bytes[at + 40] ^ 0x10);
    // A block takes 8 bytes, four sums of 2 bytes each, so offset 40 is the first sum of block 5
    // and offset 200 the first sum of block 25. On a little-endian machine the sums change by 16
    // and by 1.
    bytes[at + 200] = char(bytes[at + 200] ^ 0x01);
    const QString damagedPath = dir.filePath("damaged.braw");
    writeBytes(damagedPath, bytes);

    QString error;
    const auto damaged = ClipFile::open(damagedPath, &error);
    ASSERT_TRUE(damaged) << error.toStdString();
    std::vector<uint16_t> sums(size_t(256 / 8) * (144 / 8) * 4);
    EXPECT_FALSE(damaged->readBlockSums(1, sums.data()));
    // Each frame is checked on its own, so damage to frame 1 leaves the sums of frame 0 readable.
    EXPECT_TRUE(damaged->readBlockSums(0, sums.data()));
    EXPECT_EQ(eighth(*damaged, 1, look), intact); // binned from the mosaic instead
    EXPECT_TRUE(damaged->verifyFrame(0, &error)) << error.toStdString();
    EXPECT_FALSE(damaged->verifyFrame(1, &error));
    EXPECT_EQ(error, "the block sums of frame 1 are damaged");
}

TEST(DevelopBlockSums, ClipsWithoutChecksumsStillReadButTheirSumsAreNotUsed)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("sums.braw");
    const auto clip = writeChart(path, 256, 144);
    ASSERT_TRUE(clip);
    const Look look;
    const std::vector<uint16_t> intact = eighth(*clip, 0, look);
    // The previous writer stored the same boxes without the checksum box; a reader skips unknown boxes.
    QByteArray bytes = fileBytes(path);
    // The first match is taken as the box's type code, so these four bytes must not occur earlier
    // in the file.
    const qsizetype box = bytes.indexOf("scrc");
    ASSERT_GE(box, 0);
    // The new name is also four bytes long, so the sizes and positions in the file stay as they
    // were.
    bytes.replace(box, 4, "skip");
    const QString oldPath = dir.filePath("old.braw");
    writeBytes(oldPath, bytes);

    QString error;
    const auto old = ClipFile::open(oldPath, &error);
    ASSERT_TRUE(old) << error.toStdString();
    std::vector<uint16_t> sums(size_t(256 / 8) * (144 / 8) * 4);
    // Without a checksum the sums can't be checked, so the reader refuses them although their
    // bytes are intact.
    EXPECT_FALSE(old->readBlockSums(0, sums.data()));
    EXPECT_EQ(eighth(*old, 0, look), intact);
    // A missing checksum does not count as damage, so the frame still passes.
    EXPECT_TRUE(old->verifyFrame(0, &error)) << error.toStdString();
}

TEST(DevelopBlockSums, VerifyingNamesADamagedBandAndAMissingFrame)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("sums.braw");
    const auto clip = writeChart(path, 96, 64);
    ASSERT_TRUE(clip);
    std::vector<uint8_t> band;
    // These are the band's bytes as they lie in the file, not its decoded values, so they can be
    // searched for there.
    ASSERT_TRUE(clip->readStoredBand(1, 2, &band));
    QByteArray bytes = fileBytes(path);
    const qsizetype at = bytes.indexOf(QByteArray(reinterpret_cast<const char*>(band.data()), qsizetype(band.size())));
    ASSERT_GE(at, 0);
    // One flipped bit in the middle of the band keeps the file's length, so the clip still opens
    // and only the check of this band can notice the change.
    bytes[at + qsizetype(band.size()) / 2] = char(bytes[at + qsizetype(band.size()) / 2] ^ 0x20);
    // The damaged bytes replace the original file, so the clip has to be opened again to be read
    // from them.
    writeBytes(path, bytes);

    QString error;
    const auto damaged = ClipFile::open(path, &error);
    ASSERT_TRUE(damaged) << error.toStdString();
    // Frame 0 was not touched and must pass, which shows that the damage is pinned to one frame.
    EXPECT_TRUE(damaged->verifyFrame(0, &error)) << error.toStdString();
    EXPECT_FALSE(damaged->verifyFrame(1, &error));
    EXPECT_EQ(error, "band 2 of frame 1 is damaged");
    // Index 2 is past the end of the two-frame clip, which gets a message of its own instead of
    // being reported as damage.
    EXPECT_FALSE(damaged->verifyFrame(2, &error));
    EXPECT_EQ(error, "there is no frame 2");
}
