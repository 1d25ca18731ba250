// The synthetic chart: patch values as the sensor records them, clipping, noise, and frames told apart.
#include "clip/clipformat.h"
#include "clip/scene.h"
#include "tests/standin/support/sceneprobes.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace standin;

namespace
{

// Renders the synthetic chart with renderScene and compares single photosites with the counts that
// recordedCounts predicts for the same description. Noise is switched off wherever exact values
// matter; the noise test measures mean and spread over a patch instead. The helpers share one
// colour layout: red and green alternate on even rows, green and blue on odd rows.
QJsonObject chart(uint32_t width, uint32_t height, bool noise)
{
    QJsonObject d = defaultDescription();
    d.insert("width", double(width));
    d.insert("height", double(height));
    d.insert("scene", QJsonObject{{"noise", noise}});
    return d;
}

// The photosite of the given colour (0 red, 1 green, 2 blue) nearest to the relative position.
uint16_t site(const Mosaic& m, double x, double y, int channel)
{
    // Clearing the lowest bit moves to the start of a 2x2 colour cell, and the limit of width - 2
    // keeps the column added below inside the row. At width 384, x = 0.01 gives 3, then 2, and
    // green is read at column 3. The mosaic must be at least 2 wide and high, or the unsigned
    // subtraction wraps.
    uint32_t col = std::min(m.width - 2, uint32_t(x * m.width)) & ~1u;
    uint32_t row = std::min(m.height - 2, uint32_t(y * m.height)) & ~1u;
    col += channel == 0 ? 0 : 1;
    row += channel == 2 ? 1 : 0;
    return m.values[size_t(row) * m.width + col];
}

// Reads the frame counter back from the 16 cells of a noise-free frame.
uint64_t counter(const Mosaic& m)
{
    uint64_t value = 0;
    for (int bit = 0; bit < 16; ++bit) {
        // The 16 cells span 0.46 to 0.96 of the width, each 0.03125 wide, and are read at their
        // centres, highest bit first. For index 37, which is 32 + 4 + 1, cells 10, 13 and 15 are
        // bright.
        const double x = 0.46 + (bit + 0.5) * (0.96 - 0.46) / 16;
        value = value << 1 | (site(m, x, 0.79, 1) > 1000 ? 1 : 0);
    }
    return value;
}

TEST(Scene, PatchesRecordAtTheirKnownValue)
{
    struct Case {
        double kelvin, tint, black, white;
    };
    for (const Case& c : {Case{5600, 0, 256, 4095}, Case{3200, 10, 256, 4095}, Case{7500, -20, 0, 4000}}) {
        SCOPED_TRACE(testing::Message() << c.kelvin << "K tint " << c.tint);
        QJsonObject d = chart(384, 216, false);
        d.insert("kelvin", c.kelvin);
        d.insert("tint", c.tint);
        d.insert("blackLevel", c.black);
        d.insert("whiteLevel", c.white);
        const Mosaic m = renderScene(d, 0);
        ASSERT_EQ(m.values.size(), size_t(384 * 216));
        for (const ChartPatch& p : chartPatches()) {
            // The predicted counts are fractional and the mosaic holds whole numbers, so they are
            // rounded before the exact comparison.
            double counts[3];
            recordedCounts(d, p.rgb, counts);
            for (int channel = 0; channel < 3; ++channel)
                EXPECT_EQ(site(m, (p.left + p.right) / 2, (p.top + p.bottom) / 2, channel), std::round(counts[channel]))
                    << p.name.toStdString() << " channel " << channel;
        }
        // The point near the top left corner lies outside the patches and shows the plain
        // background.
        double background[3], value[3] = {kBackground, kBackground, kBackground};
        recordedCounts(d, value, background);
        EXPECT_EQ(site(m, 0.01, 0.01, 1), std::round(background[1]));
    }
}

TEST(Scene, HighlightsClipAtSensorWhite)
{
    const QJsonObject d = chart(128, 72, false);
    const ChartPatch* clipped = findPatch("clipped");
    const ChartPatch* partial = findPatch("partial");
    ASSERT_TRUE(clipped && partial);
    const Mosaic m = renderScene(d, 0);
    // This height is used for both patches, so the two must stay in the same row of the chart.
    const double y = (clipped->top + clipped->bottom) / 2;
    for (int channel = 0; channel < 3; ++channel)
        EXPECT_EQ(site(m, (clipped->left + clipped->right) / 2, y, channel), 4095);
    // Under daylight only green clips in the partial highlight, which leaves something to reconstruct from.
    const double x = (partial->left + partial->right) / 2;
    EXPECT_LT(site(m, x, y, 0), 4095);
    EXPECT_EQ(site(m, x, y, 1), 4095);
    EXPECT_LT(site(m, x, y, 2), 4095);
}

TEST(Scene, NoiseIsDeterministicAndGrowsWithIso)
{
    QJsonObject d = chart(320, 180, true);
    EXPECT_EQ(renderScene(d, 7).values, renderScene(d, 7).values);
    const ChartPatch* grey = findPatch("grey");
    double counts[3];
    recordedCounts(d, grey->rgb, counts);
    // Returns the standard deviation of the green values inside the grey patch, as the root of the
    // mean square less the squared mean, and hands the mean back through the pointer.
    auto spread = [&](const Mosaic& m, double* mean) {
        double sum = 0, squares = 0;
        int n = 0;
        // A margin of 2 keeps the patch edges out, where neighbouring values would widen the
        // spread. Steps of 2 stay on photosites of one colour.
        for (uint32_t row = uint32_t(grey->top * m.height) + 2; row < grey->bottom * m.height - 2; row += 2) {
            for (uint32_t col = uint32_t(grey->left * m.width) + 2; col < grey->right * m.width - 2; col += 2) {
                const double v = m.values[size_t(row) * m.width + col + 1]; // green sites of even rows
                sum += v;
                squares += v * v;
                ++n;
            }
        }
        *mean = sum / n;
        return std::sqrt(squares / n - *mean * *mean);
    };
    double mean = 0;
    const double at800 = spread(renderScene(d, 0), &mean);
    // The noise must not shift the average, which has to stay within 2 counts of the noise-free
    // value.
    EXPECT_NEAR(mean, counts[1], 2.0);
    EXPECT_GT(at800, 3.0);
    EXPECT_LT(at800, 15.0);
    d.insert("iso", 3200);
    const double at3200 = spread(renderScene(d, 0), &mean);
    // The spread should double, the square root of the fourfold step from 800 to 3200. Ratios from
    // 1.7 to 2.3 pass.
    EXPECT_NEAR(at3200 / at800, 2.0, 0.3);
    // The noise changes from frame to frame.
    d.insert("iso", 800);
    EXPECT_NE(renderScene(d, 0).values, renderScene(d, 1).values);
}

TEST(Scene, EveryFrameCarriesItsIndexAndAMovingMarker)
{
    const QJsonObject d = chart(512, 288, false);
    // 65535 is the largest index that 16 cells can show.
    for (uint64_t index : {0ull, 1ull, 37ull, 1000ull, 65535ull})
        EXPECT_EQ(counter(renderScene(d, index)), index);
    auto markerColumn = [](const Mosaic& m) {
        const uint32_t row = uint32_t(0.935 * m.height) & ~1u;
        // Only the odd columns of an even row are scanned, which are green sites. The scan starts
        // at 1, so a result of 0 can only mean that no marker was found.
        for (uint32_t col = 1; col < m.width; col += 2) {
            if (m.values[size_t(row) * m.width + col] > 1000)
                return col;
        }
        return 0u;
    };
    const uint32_t first = markerColumn(renderScene(d, 0));
    const uint32_t later = markerColumn(renderScene(d, 5));
    EXPECT_GT(first, 0u);
    EXPECT_GT(later, first);
    double rgb[3];
    sceneValue(0.05, 0.935, 0, rgb);
    EXPECT_GT(rgb[1], 0.5);
    // By frame 5 the marker has left this point, which is back at exactly the background value.
    sceneValue(0.05, 0.935, 5, rgb);
    EXPECT_EQ(rgb[1], kBackground);
}

} // namespace
