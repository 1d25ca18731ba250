// ClipFile::verifyFrame: a frame passes only when every band and its stored block sums pass the reader's own
// reads, so any check those reads make is part of the verification.
#include "clip/clipformat.h"
#include "clip/scene.h"
#include "forwardingclip.h"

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

} // namespace
