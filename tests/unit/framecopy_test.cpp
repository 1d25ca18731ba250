// The copy of processed pixels into an image the program owns, into the previous frame's buffer when it may.
#include "session/framecopy.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace
{

std::vector<uint16_t> pixelRows(uint32_t width, uint32_t height)
{
    std::vector<uint16_t> values(size_t(width) * height * 4);
    for (size_t i = 0; i < values.size(); ++i)
        values[i] = uint16_t(i * 2654435761u >> 7);
    return values;
}

void expectCopyOf(const QImage& image, const std::vector<uint16_t>& values, uint32_t width, uint32_t height)
{
    ASSERT_EQ(image.size(), QSize(int(width), int(height)));
    EXPECT_EQ(image.format(), QImage::Format_RGBA64);
    EXPECT_EQ(image.bytesPerLine(), qsizetype(width) * 8);
    ASSERT_EQ(image.sizeInBytes(), qsizetype(values.size() * 2));
    EXPECT_EQ(std::memcmp(image.constBits(), values.data(), values.size() * 2), 0);
    EXPECT_NE(static_cast<const void*>(image.constBits()), static_cast<const void*>(values.data()));
}

TEST(CopyFramePixels, CopiesEveryRowOfOddSizes)
{
    for (const QSize size : {QSize(1, 1), QSize(3, 5), QSize(641, 359), QSize(4096, 3)}) {
        const auto values = pixelRows(uint32_t(size.width()), uint32_t(size.height()));
        expectCopyOf(copyFramePixels(values.data(), uint32_t(size.width()), uint32_t(size.height()), QImage()), values,
                     uint32_t(size.width()), uint32_t(size.height()));
    }
}

TEST(CopyFramePixels, WritesIntoASpareOnlyWhenNothingElseHoldsItAndItFits)
{
    const auto values = pixelRows(64, 36);
    QImage spare(64, 36, QImage::Format_RGBA64);
    const uchar* buffer = spare.constBits();
    const QImage reused = copyFramePixels(values.data(), 64, 36, std::move(spare));
    EXPECT_EQ(reused.constBits(), buffer);
    expectCopyOf(reused, values, 64, 36);

    QImage held(64, 36, QImage::Format_RGBA64);
    held.fill(Qt::red);
    const QImage holder = held; // a frame the caller still has
    struct Case {
        const char* name;
        QImage spare;
    };
    Case refused[] = {
        {"shared", std::move(held)},
        {"other size", QImage(36, 64, QImage::Format_RGBA64)},
        {"other format", QImage(64, 36, QImage::Format_RGBX64)},
    };
    for (Case& c : refused) {
        SCOPED_TRACE(c.name);
        const uchar* other = c.spare.constBits();
        const QImage copy = copyFramePixels(values.data(), 64, 36, std::move(c.spare));
        EXPECT_NE(copy.constBits(), other);
        expectCopyOf(copy, values, 64, 36);
    }
    EXPECT_EQ(holder.pixelColor(5, 5), QColor(Qt::red)); // what the caller holds stays as it was
}

} // namespace

// Frames large enough to be copied in bands on several threads: every row lands, and the opacity found in the
// same pass sees a single alpha below 65535 wherever it lies (first pixel, a band's edge, the last pixel).
TEST(CopyFramePixels, CopiesLargeFramesInBandsAndFindsTheirOpacity)
{
    for (const QSize size : {QSize(1920, 1080), QSize(4096, 2160), QSize(8191, 17)}) {
        SCOPED_TRACE(size.width());
        const uint32_t width = uint32_t(size.width()), height = uint32_t(size.height());
        auto values = pixelRows(width, height);
        for (size_t pixel = 0; pixel < values.size() / 4; ++pixel)
            values[pixel * 4 + 3] = 65535;
        bool opaque = false;
        expectCopyOf(copyFramePixels(values.data(), width, height, QImage(), &opaque), values, width, height);
        EXPECT_TRUE(opaque);
        const size_t pixels = values.size() / 4;
        for (const size_t at :
             {size_t(0), size_t(width) * (height / 2), size_t(width) * (height / 2) - 1, pixels - 1}) {
            values[at * 4 + 3] = 65534;
            opaque = true;
            expectCopyOf(copyFramePixels(values.data(), width, height, QImage(), &opaque), values, width, height);
            EXPECT_FALSE(opaque) << "pixel " << at;
            values[at * 4 + 3] = 65535;
        }
    }
}
