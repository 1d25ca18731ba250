// ClipFile::verifyFrame: a frame passes only when every band and its stored block sums pass the reader's own
// reads, so any check those reads make is part of the verification, and when its bands give its block sums.
#include "clip/clipformat.h"
#include "clip/scene.h"
#include "tests/standin/support/brawclip_run.h"
#include "tests/standin/support/forwardingclip.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace standin;

namespace
{

// A written clip whose reads of one band or of one frame's block sums fail, as a failed check would.
class FailingReads : public ForwardingClip
{
public:
    using ForwardingClip::ForwardingClip;
    bool readBand(uint64_t f, uint32_t b, uint16_t* mosaic) const override
    {
        return !(f == bandFrame && b == band) && clip.readBand(f, b, mosaic);
    }
    bool readBlockSums(uint64_t f, uint16_t* sums) const override
    {
        return f != sumsFrame && clip.readBlockSums(f, sums);
    }

    uint64_t bandFrame = ~0ull, sumsFrame = ~0ull;
    uint32_t band = 0;
};

TEST(ClipVerify, EveryBandAndTheStoredBlockSumsAreRead)
{
    QTemporaryDir dir;
    QJsonObject description = defaultDescription();
    description["width"] = 64;
    description["height"] = 48;
    description["frameCount"] = 3;
    ClipContent content;
    content.description = description;
    content.frame = [description](uint64_t index) { return renderScene(description, index); };
    QString error;
    ASSERT_TRUE(writeClip(dir.filePath("c.braw"), content, &error)) << error.toStdString();
    const auto clip = ClipFile::open(dir.filePath("c.braw"), &error);
    ASSERT_TRUE(clip) << error.toStdString();

    FailingReads reads(*clip);
    QString problem;
    for (uint64_t f = 0; f < 3; ++f) {
        EXPECT_TRUE(clip->storesBlockSums(f));
        EXPECT_TRUE(reads.verifyFrame(f, &problem)) << problem.toStdString();
    }
    reads.bandFrame = 1;
    reads.band = clip->bandCount(1) - 1; // the last band too
    EXPECT_FALSE(reads.verifyFrame(1, &problem));
    EXPECT_TRUE(problem.startsWith(QStringLiteral("band %1 of").arg(reads.band))) << problem.toStdString();
    EXPECT_TRUE(reads.verifyFrame(2, &problem));
    reads.sumsFrame = 2;
    EXPECT_FALSE(reads.verifyFrame(2, &problem));
    EXPECT_TRUE(problem.contains("block sums")) << problem.toStdString();
    EXPECT_FALSE(reads.verifyFrame(3, &problem)); // past the end
}

// Frames whose rows each hold one value: a ramp over the 16 rows of a band, offset by a multiple of 256 that
// is different for every band of every frame. Every band differs from every other, yet all are the same bytes
// but one, so that they compress to the same size and two of them can swap places in the file.
QString writeRampClip(const QTemporaryDir& dir)
{
    QJsonObject description = defaultDescription();
    description["width"] = 64;
    description["height"] = 48; // three bands of 16 rows
    description["frameCount"] = 2;
    ClipContent content;
    content.description = description;
    content.frame = [](uint64_t index) {
        Mosaic mosaic;
        mosaic.width = 64;
        mosaic.height = 48;
        for (uint32_t y = 0; y < mosaic.height; ++y)
            mosaic.values.insert(mosaic.values.end(), mosaic.width, uint16_t(256 * (1 + y / 16 + 3 * index) + y % 16));
        return mosaic;
    };
    QString error;
    const QString path = dir.filePath("ramp.braw");
    EXPECT_TRUE(writeClip(path, content, &error)) << error.toStdString();
    return path;
}

struct BandSwap {
    const char* name;
    uint64_t firstFrame;
    uint32_t firstBand;
    uint64_t secondFrame;
    uint32_t secondBand;
};

class ClipVerifyBandSwap : public ::testing::TestWithParam<BandSwap>
{
};

// Two whole bands trade places in the file's bytes: each still passes its own checksum, but neither frame is
// the frame that was recorded, and verification names the first.
TEST_P(ClipVerifyBandSwap, AWholeBandInAnotherPlaceFailsItsFrame)
{
    const BandSwap swap = GetParam();
    QTemporaryDir dir;
    const QString path = writeRampClip(dir);
    std::vector<uint8_t> first, second;
    {
        QString error;
        const auto clip = ClipFile::open(path, &error);
        ASSERT_TRUE(clip) << error.toStdString();
        QString problem;
        for (uint64_t f = 0; f < 2; ++f)
            ASSERT_TRUE(clip->verifyFrame(f, &problem)) << problem.toStdString();
        ASSERT_TRUE(clip->readStoredBand(swap.firstFrame, swap.firstBand, &first));
        ASSERT_TRUE(clip->readStoredBand(swap.secondFrame, swap.secondBand, &second));
    }
    ASSERT_EQ(first.size(), second.size()) << "the bands must be of one size to swap";
    ASSERT_NE(first, second);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    QByteArray bytes = file.readAll();
    const QByteArray a(reinterpret_cast<const char*>(first.data()), qsizetype(first.size()));
    const QByteArray b(reinterpret_cast<const char*>(second.data()), qsizetype(second.size()));
    const qsizetype at = bytes.indexOf(a), bt = bytes.indexOf(b);
    ASSERT_GE(at, 0);
    ASSERT_GE(bt, 0);
    bytes.replace(at, a.size(), b);
    bytes.replace(bt, b.size(), a);
    ASSERT_TRUE(file.seek(0));
    ASSERT_EQ(file.write(bytes), bytes.size());
    file.close();

    QString error;
    const auto swapped = ClipFile::open(path, &error);
    ASSERT_TRUE(swapped) << error.toStdString();
    for (uint64_t f = 0; f < 2; ++f) {
        QString problem;
        const bool moved = f == swap.firstFrame || f == swap.secondFrame;
        EXPECT_EQ(swapped->verifyFrame(f, &problem), !moved) << f << ": " << problem.toStdString();
        if (moved) {
            EXPECT_TRUE(problem.startsWith(QStringLiteral("frame %1 ").arg(f))) << problem.toStdString();
        }
    }
    // The tool says the same, naming the first frame that fails.
    const brawcliptest::Outcome verified = brawcliptest::brawclip({"info", "--verify", path});
    EXPECT_EQ(verified.status, 1);
    EXPECT_TRUE(verified.err.contains(QStringLiteral("frame %1 of 2 is damaged").arg(swap.firstFrame)))
        << verified.err.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Swaps, ClipVerifyBandSwap,
                         ::testing::Values(BandSwap{"SameBandOfTwoFrames", 0, 1, 1, 1},
                                           BandSwap{"OtherBandOfTheNextFrame", 0, 0, 1, 2},
                                           BandSwap{"TwoBandsOfOneFrame", 1, 0, 1, 2}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
