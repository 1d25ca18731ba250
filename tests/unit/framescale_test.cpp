// Scaling a decoded frame to a long-side limit: the same bytes as QImage's own smooth scale.
#include "session/framescale.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <optional>
#include <random>

namespace
{

// Noise in every colour channel, so that any difference in the filter shows; alpha 65535 throughout.
QImage noiseFrame(int width, int height, uint32_t seed)
{
    QImage image(width, height, QImage::Format_RGBA64);
    std::mt19937 random(seed);
    for (int y = 0; y < height; ++y) {
        auto* line = reinterpret_cast<uint16_t*>(image.scanLine(y));
        for (int x = 0; x < width; ++x) {
            line[4 * x] = uint16_t(random());
            line[4 * x + 1] = uint16_t(random());
            line[4 * x + 2] = uint16_t(random());
            line[4 * x + 3] = 65535;
        }
    }
    return image;
}

void setAlpha(QImage* image, int x, int y, uint16_t alpha)
{
    reinterpret_cast<uint16_t*>(image->scanLine(y))[4 * x + 3] = alpha;
}

QImage plainScaled(const QImage& image, int maxSide)
{
    return image.scaled(maxSide, maxSide, Qt::KeepAspectRatio, Qt::SmoothTransformation);
}

bool sameBytes(const QImage& a, const QImage& b)
{
    return a.size() == b.size() && a.bytesPerLine() == b.bytesPerLine() && a.sizeInBytes() == b.sizeInBytes() &&
           std::memcmp(a.constBits(), b.constBits(), size_t(a.sizeInBytes())) == 0;
}

// A copy with alpha 65535 in every pixel and every other byte as it was: what the scale of an opaque frame must
// give, with Qt's plain scale as the colours.
QImage withFullAlpha(const QImage& image)
{
    QImage copy = image.copy();
    for (int y = 0; y < copy.height(); ++y)
        for (int x = 0; x < copy.width(); ++x)
            setAlpha(&copy, x, y, 65535);
    return copy;
}

// The number of pixels whose alpha is below 65535.
qint64 pixelsBelowFullAlpha(const QImage& image)
{
    qint64 count = 0;
    for (int y = 0; y < image.height(); ++y) {
        const auto* line = reinterpret_cast<const uint16_t*>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x)
            count += line[4 * x + 3] != 65535;
    }
    return count;
}

struct ScaleCase {
    int width;
    int height;
    int maxSide;
};

TEST(FitToMaxSide, GivesTheColoursOfThePlainSmoothScaleAndFullAlpha)
{
    // Both sides of where Qt changes filters: more than halved on a side, or 2^20 source pixels and more.
    const ScaleCase cases[] = {
        {768, 432, 256},    {769, 433, 256},    {1536, 864, 769},   {1536, 864, 960},  {1537, 865, 768},
        {3072, 1728, 1920}, {1024, 1024, 1000}, {1024, 1023, 1000}, {1001, 333, 1000}, {1001, 333, 500},
        {333, 1001, 127},   {97, 13, 1},        {97, 13, 2},        {13, 97, 7},       {5, 3, 4},
        {2, 1, 1},          {1000, 3, 100},     {3, 1200, 600},
    };
    for (const ScaleCase& c : cases) {
        const QImage frame = noiseFrame(c.width, c.height, uint32_t(c.width * 31 + c.maxSide));
        const QImage fitted = fitToMaxSide(frame, c.maxSide);
        const QImage expected = withFullAlpha(plainScaled(frame, c.maxSide));
        EXPECT_TRUE(sameBytes(fitted, expected)) << c.width << "x" << c.height << " to " << c.maxSide;
        EXPECT_EQ(fitted.bytesPerLine(), fitted.width() * 8);
        // The format too: a saved file's alpha tagging follows it.
        EXPECT_EQ(fitted.format(), expected.format());
    }
}

TEST(FitToMaxSide, OpaqueFramesStayOpaqueAtEveryFactor)
{
    // Below 2^20 source pixels with a factor from 1/2 to 1 Qt paints with its bilinear filter, whose alpha comes
    // out at 65533; 1024 x 1024 and more, or less than half, take its box filter.
    const QSize sizes[] = {{320, 180}, {360, 640}, {641, 359}, {1023, 1024}, {1024, 1024}, {1920, 1080}};
    const double factors[] = {0.5, 0.501, 0.625, 0.75, 0.9, 0.999, 0.3};
    for (const QSize size : sizes) {
        const QImage frame = noiseFrame(size.width(), size.height(), uint32_t(size.width()));
        for (const double factor : factors) {
            const int maxSide = int(std::max(size.width(), size.height()) * factor + 0.5);
            SCOPED_TRACE(testing::Message() << size.width() << "x" << size.height() << " to " << maxSide);
            for (const std::optional<bool> known : {std::optional<bool>(), std::optional<bool>(true)}) {
                const QImage fitted = fitToMaxSide(frame, maxSide, known);
                EXPECT_EQ(pixelsBelowFullAlpha(fitted), 0) << (known ? "opacity known" : "opacity looked up");
                EXPECT_TRUE(sameBytes(fitted, withFullAlpha(plainScaled(frame, maxSide))));
            }
        }
    }
}

TEST(FitToMaxSide, FallsBackToThePlainScaleWhenAnyAlphaIsBelowFull)
{
    for (const uint16_t alpha : {uint16_t(0), uint16_t(32768), uint16_t(65534)}) {
        QImage frame = noiseFrame(301, 169, alpha);
        setAlpha(&frame, 300, 168, alpha); // the last pixel, so that a check that stops early misses it
        EXPECT_TRUE(sameBytes(fitToMaxSide(frame, 100), plainScaled(frame, 100))) << "alpha " << alpha;
    }
}

TEST(FitToMaxSide, LeavesAFrameThatAlreadyFits)
{
    const QImage frame = noiseFrame(320, 180, 7);
    for (const int maxSide : {-1, 0, 320, 321, 100000}) {
        const QImage fitted = fitToMaxSide(frame, maxSide);
        EXPECT_EQ(fitted.constBits(), frame.constBits()) << maxSide;
        EXPECT_EQ(fitted.format(), QImage::Format_RGBA64);
    }
    EXPECT_EQ(fitToMaxSide(frame, 319).size(), QSize(319, 179));
}

TEST(FitToMaxSide, CarriesTheMetadataThePlainScaleCarries)
{
    QImage frame = noiseFrame(400, 300, 3);
    frame.setDotsPerMeterX(2835);
    frame.setDotsPerMeterY(1417);
    frame.setText(QStringLiteral("Source"), QStringLiteral("frame 12"));
    const QImage fitted = fitToMaxSide(frame, 200);
    const QImage expected = plainScaled(frame, 200);
    EXPECT_EQ(fitted.dotsPerMeterX(), expected.dotsPerMeterX());
    EXPECT_EQ(fitted.dotsPerMeterY(), expected.dotsPerMeterY());
    EXPECT_EQ(fitted.text(), expected.text());
    EXPECT_EQ(fitted.devicePixelRatio(), expected.devicePixelRatio());
}

TEST(IsOpaqueRgba64, LooksAtEveryAlphaAndNothingElse)
{
    QImage frame = noiseFrame(33, 17, 5);
    EXPECT_TRUE(isOpaqueRgba64(frame));
    EXPECT_FALSE(isOpaqueRgba64(frame.convertToFormat(QImage::Format_RGBX64)));
    EXPECT_FALSE(isOpaqueRgba64(frame.convertToFormat(QImage::Format_RGBA64_Premultiplied)));

    // Bytes beyond the pixels of a row are not alpha values.
    std::vector<uchar> padded(size_t(17) * (33 * 8 + 16), 0);
    for (int y = 0; y < 17; ++y)
        std::memcpy(padded.data() + y * (33 * 8 + 16), frame.constScanLine(y), 33 * 8);
    EXPECT_TRUE(isOpaqueRgba64(QImage(padded.data(), 33, 17, 33 * 8 + 16, QImage::Format_RGBA64)));

    setAlpha(&frame, 0, 0, 65534);
    EXPECT_FALSE(isOpaqueRgba64(frame));

    // Frames large enough to be read in bands: a pixel in any band counts.
    QImage large(4096, 517, QImage::Format_RGBA64);
    large.fill(QColor(20, 40, 60));
    EXPECT_TRUE(isOpaqueRgba64(large));
    for (const QPoint at : {QPoint(0, 0), QPoint(4095, 64), QPoint(17, 260), QPoint(4095, 516)}) {
        QImage marked = large.copy();
        setAlpha(&marked, at.x(), at.y(), 65534);
        EXPECT_FALSE(isOpaqueRgba64(marked)) << at.x() << "," << at.y();
    }
}

} // namespace
