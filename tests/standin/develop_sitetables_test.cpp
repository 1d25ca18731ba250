// The per-channel tables give exactly the bytes of the pixel-by-pixel development they stand in for.
#include "develop/mosaicrows.h"
#include "develop/pixelpipe.h"
#include "develop/sitetables.h"

#include <gtest/gtest.h>

#include <random>

using namespace standin;

// Each row is developed twice by the same function, once with the tables and once with nullptr in
// their place, which selects the pixel-by-pixel path. The vectors are compared whole, so a
// difference of one in any channel fails.
TEST(DevelopSiteTables, RowsThroughTablesEqualRowsPixelByPixel)
{
    const uint32_t w = 37, h = 6; // odd width: the last pixel of a row has no pair
    std::vector<uint16_t> values(size_t(w) * h);
    std::mt19937 engine(9);
    for (uint16_t& v : values)
        v = uint16_t(engine() % 5000); // some above the 12-bit range, as a damaged payload might hold
    // The largest value the type holds sits in the first pixel, so a lookup is tried at the very
    // end of its index range.
    values[0] = 65535;
    const MosaicView mosaic{values.data(), w, h};

    // looks[0] keeps its defaults, so the plain look is compared as well as the three changed
    // ones.
    Look looks[4];
    looks[1].gamma = "Blackmagic Design Video";
    looks[1].exposure = 1.3;
    looks[2].gamma = "Blackmagic Design Extended Video";
    looks[2].kelvin = 3100;
    looks[2].tint = -20;
    looks[3].gamma = "Blackmagic Design Custom";
    looks[3].contrast = 0.3;
    for (const Look& look : looks) {
        SCOPED_TRACE(look.gamma);
        const PixelPipe pipe(look, {});
        const auto tables = siteTablesFor(pipe, SiteTables::kQuarters, 3);
        // This has to stop the test: with null tables both calls below would take the same path
        // and agree without proving anything.
        ASSERT_TRUE(tables);
        std::vector<uint16_t> scratch;
        std::vector<int32_t> sums;
        for (uint32_t y = 0; y < h; ++y) {
            std::vector<uint16_t> fast(w * 4), slow(w * 4);
            developFullRow(mosaic, y, pipe, tables.get(), fast.data(), scratch);
            developFullRow(mosaic, y, pipe, nullptr, slow.data(), scratch);
            EXPECT_EQ(fast, slow) << "full row " << y;
        }
        // One output pixel covers 2 * cells photosites each way. The steps are held as a reference
        // to an array of three, which keeps the extent in the type.
        struct Binning {
            uint32_t cells;
            const uint32_t (&steps)[3];
        };
        for (const Binning& binning : {Binning{1, SiteTables::kHalfCentres}, Binning{2, SiteTables::kQuarterCells},
                                       Binning{4, SiteTables::kBlockSums}}) {
            // With cells = 4 the widths are 37 / 8 = 4 and then 5, and the rows (6 + 7) / 8 = 1, a
            // row for which the mosaic has only six of the eight lines.
            const auto binned = siteTablesFor(pipe, binning.steps, 2);
            // The whole cells, and one more output pixel than those, as on a mosaic too small for the scale.
            for (const uint32_t outWidth : {w / (2 * binning.cells), w / (2 * binning.cells) + 1})
                for (uint32_t y = 0; y < (h + 2 * binning.cells - 1) / (2 * binning.cells); ++y) {
                    std::vector<uint16_t> fast(outWidth * 4), slow(outWidth * 4);
                    developBinnedRow(mosaic, binning.cells, y, outWidth, pipe, binned.get(), fast.data(), sums);
                    developBinnedRow(mosaic, binning.cells, y, outWidth, pipe, nullptr, slow.data(), sums);
                    EXPECT_EQ(fast, slow) << "cells " << binning.cells << ", width " << outWidth << ", row " << y;
                }
        }
    }
}

TEST(DevelopSiteTables, TheSensorLogsPaleColoursMixChannelsSoItHasNoTables)
{
    Look look;
    look.gamma = "Stand-in Sensor Log";
    EXPECT_FALSE(siteTablesFor(PixelPipe(look, {}), SiteTables::kQuarters, 2));
}

TEST(DevelopSiteTables, BlockSumRowsThroughTablesEqualRowsPixelByPixel)
{
    const uint32_t blocks = 300, blockRows = 3;
    std::vector<uint16_t> sums(blocks * blockRows * 4);
    std::mt19937 engine(4);
    for (uint16_t& sum : sums)
        sum = uint16_t(engine() % 65536); // up to 16 photosites of 4095, and beyond as damage might hold
    // The first block is black in all four sums, the lowest index of each table.
    sums[0] = sums[1] = sums[2] = sums[3] = 0;
    Look look;
    look.exposure = -0.7;
    look.kelvin = 8000;
    const PixelPipe pipe(look, {});
    const auto tables = siteTablesFor(pipe, SiteTables::kBlockSums, 4);
    ASSERT_TRUE(tables);
    for (uint32_t y = 0; y < blockRows; ++y) {
        std::vector<uint16_t> fast(blocks * 4), slow(blocks * 4);
        developBlockSumRow(sums.data(), blocks, blockRows, y, pipe, tables.get(), fast.data());
        developBlockSumRow(sums.data(), blocks, blockRows, y, pipe, nullptr, slow.data());
        EXPECT_EQ(fast, slow) << "row " << y;
    }
}

TEST(DevelopSiteTables, OnlyForChannelsThatDevelopAlone)
{
    Look recovery, gamut, saturation, plain;
    recovery.highlightRecovery = true;
    gamut.gamut = "Rec.709";
    saturation.gamma = "Blackmagic Design Custom";
    saturation.saturation = 1.4;
    // The plain look must get tables, so that each refusal below comes from the one setting that
    // differs from it.
    EXPECT_TRUE(siteTablesFor(PixelPipe(plain, {}), SiteTables::kQuarters, 1));
    for (const Look* look : {&recovery, &gamut, &saturation})
        EXPECT_FALSE(siteTablesFor(PixelPipe(*look, {}), SiteTables::kBlockSums, 1));
    SensorLevels wide;
    // The look is plain here too, so the white level alone is what rules the tables out.
    wide.white = 16383;
    EXPECT_FALSE(siteTablesFor(PixelPipe(plain, wide), SiteTables::kQuarters, 1));
}
