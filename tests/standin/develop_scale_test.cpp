// The decode scales: output sizes, demosaic and binning against the model, threads and block sums alike.
#include "tests/standin/support/develop_reference.h"
#include "tests/standin/support/develop_testclip.h"

#include "develop/mosaicrows.h"
#include "develop/pixelpipe.h"
#include "develop/sitetables.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <random>
#include <thread>
#include <vector>

using namespace standin;

namespace
{

std::vector<uint16_t> develop(const ClipFile& clip, DecodeScale scale, int threads, const Look& look = {})
{
    uint32_t w, h;
    scaledSize(clip.width(), clip.height(), scale, &w, &h);
    std::vector<uint16_t> out(size_t(w) * h * 4, 1);
    EXPECT_TRUE(developFrame(clip, 0, scale, look, {}, threads, out.data()));
    return out;
}

// The photosite at (x, y) with the mosaic's edges mirrored, as the full-scale demosaic reads it.
double site(const std::function<uint16_t(uint32_t, uint32_t)>& value, int64_t x, int64_t y, uint32_t w, uint32_t h)
{
    auto mirror = [](int64_t i, uint32_t n) { return i < 0 ? -i : i >= n ? 2 * (n - 1) - i : i; };
    return value(uint32_t(mirror(x, w)), uint32_t(mirror(y, h)));
}

// Raw R, G, B of output pixel (x, y): bilinear at full scale, centred cells at half, cell means below.
void modelRaw(const std::function<uint16_t(uint32_t, uint32_t)>& v, uint32_t w, uint32_t h, DecodeScale scale,
              uint32_t x, uint32_t y, double raw[3])
{
    auto at = [&](int64_t dx, int64_t dy) { return site(v, int64_t(x) + dx, int64_t(y) + dy, w, h); };
    if (scale == DecodeScale::Full) {
        const double self = at(0, 0), ortho = (at(-1, 0) + at(1, 0) + at(0, -1) + at(0, 1)) / 4,
                     diag = (at(-1, -1) + at(1, -1) + at(-1, 1) + at(1, 1)) / 4, horiz = (at(-1, 0) + at(1, 0)) / 2,
                     vert = (at(0, -1) + at(0, 1)) / 2;
        const int site = (y % 2) * 2 + x % 2;
        const double table[4][3] = {{self, ortho, diag}, {horiz, self, vert}, {vert, self, horiz}, {diag, ortho, self}};
        std::copy(table[site], table[site] + 3, raw);
        return;
    }
    // Red and blue of cell (cx, cy) interpolated bilinearly to the cell's centre, half a photosite from each.
    auto centred = [&](int64_t sx, int64_t sy, int64_t step) {
        return (9 * site(v, sx, sy, w, h) + 3 * site(v, sx + step, sy, w, h) + 3 * site(v, sx, sy + step, w, h) +
                site(v, sx + step, sy + step, w, h)) /
               16;
    };
    auto centredCell = [&](int64_t cx, int64_t cy, double cell[3]) {
        cell[0] = centred(2 * cx, 2 * cy, 2);
        cell[1] = (v(uint32_t(2 * cx + 1), uint32_t(2 * cy)) + v(uint32_t(2 * cx), uint32_t(2 * cy + 1))) / 2.0;
        cell[2] = centred(2 * cx + 1, 2 * cy + 1, -2);
    };
    if (scale == DecodeScale::Half) {
        centredCell(x, y, raw);
        return;
    }
    if (scale == DecodeScale::Quarter) {
        // The mean of the four centred cells.
        std::fill(raw, raw + 3, 0.0);
        for (int64_t cy = 2 * int64_t(y); cy < 2 * int64_t(y) + 2; ++cy)
            for (int64_t cx = 2 * int64_t(x); cx < 2 * int64_t(x) + 2; ++cx) {
                double cell[3];
                centredCell(cx, cy, cell);
                for (int c = 0; c < 3; ++c)
                    raw[c] += cell[c] / 4;
            }
        return;
    }
    // Eighth: the 8x8 blocks' sums, the edges' blocks their own neighbours; red moved half a photosite right
    // and down between this block and the next ones (15/16 and 1/16 along each axis), blue left and up, both
    // rounded to sixteenths of a count.
    const int64_t blocksWide = w / 8, blocksHigh = h / 8;
    auto blockSum = [&](int64_t bx, int64_t by, int c) {
        bx = std::clamp<int64_t>(bx, 0, blocksWide - 1);
        by = std::clamp<int64_t>(by, 0, blocksHigh - 1);
        double sum = 0;
        for (int64_t sy = 8 * by; sy < 8 * by + 8; ++sy)
            for (int64_t sx = 8 * bx; sx < 8 * bx + 8; ++sx)
                if (int((sx & 1) + (sy & 1)) == c)
                    sum += v(uint32_t(sx), uint32_t(sy));
        return sum;
    };
    auto shifted = [&](int c, int64_t step) {
        const double total = 225 * blockSum(x, y, c) + 15 * (blockSum(x + step, y, c) + blockSum(x, y + step, c)) +
                             blockSum(x + step, y + step, c);
        return std::floor((total + 128) / 256) / 16;
    };
    raw[0] = shifted(0, 1);
    raw[1] = blockSum(x, y, 1) / 32;
    raw[2] = shifted(2, -1);
}

} // namespace

TEST(DevelopScale, SizesPerScale)
{
    struct Case {
        uint32_t w, h;
        DecodeScale scale;
        uint32_t outW, outH;
    };
    const Case cases[] = {
        {6144, 3456, DecodeScale::Full, 6144, 3456},
        {6144, 3456, DecodeScale::Half, 3072, 1728},
        {6144, 3456, DecodeScale::Quarter, 1536, 864},
        {6144, 3456, DecodeScale::Eighth, 768, 432},
        {4097, 2161, DecodeScale::Half, 2048, 1080},
        {4097, 2161, DecodeScale::Eighth, 512, 270},
        {5, 3, DecodeScale::Eighth, 1, 1},
        {1, 1, DecodeScale::Half, 1, 1},
    };
    for (const Case& c : cases) {
        uint32_t w = 0, h = 0;
        scaledSize(c.w, c.h, c.scale, &w, &h);
        EXPECT_EQ(w, c.outW) << c.w << "x" << c.h << " / " << int(c.scale);
        EXPECT_EQ(h, c.outH) << c.w << "x" << c.h << " / " << int(c.scale);
    }
}

TEST(DevelopScale, EveryPixelFollowsTheModelAtEveryScale)
{
    const uint32_t w = 48, h = 40;
    // Smooth enough to stay mostly below white, with a few clipped photosites.
    auto value = [](uint32_t x, uint32_t y) {
        return uint16_t(std::min(4095u, 300 + 37 * x + 29 * y + (x * 7 + y * 13) % 17 * 40 + (x % 2) * 300));
    };
    TestClip clip(w, h, value);
    Look look;
    look.gamma = "Blackmagic Design Video";
    for (DecodeScale scale : {DecodeScale::Full, DecodeScale::Half, DecodeScale::Quarter, DecodeScale::Eighth}) {
        uint32_t ow, oh;
        scaledSize(w, h, scale, &ow, &oh);
        const auto out = develop(clip, scale, 3, look);
        int worst = 0;
        for (uint32_t y = 0; y < oh; ++y)
            for (uint32_t x = 0; x < ow; ++x) {
                double raw[3];
                modelRaw(value, w, h, scale, x, y, raw);
                const auto want = reference::pixel(look, {}, raw);
                const uint16_t* got = &out[(size_t(y) * ow + x) * 4];
                for (int c = 0; c < 3; ++c)
                    worst = std::max(worst, std::abs(int(got[c]) - int(want[c])));
                ASSERT_EQ(got[3], 65535);
            }
        EXPECT_LE(worst, 2) << "scale " << int(scale);
    }
}

TEST(DevelopScale, ThreadCountsGiveIdenticalBytes)
{
    TestClip clip(200, 90, TestClip::noise(3), 5);
    Look look;
    look.highlightRecovery = true;
    for (DecodeScale scale : {DecodeScale::Full, DecodeScale::Half, DecodeScale::Quarter, DecodeScale::Eighth}) {
        const auto one = develop(clip, scale, 1, look);
        for (int threads : {2, 7, 15, 64})
            EXPECT_EQ(develop(clip, scale, threads, look), one) << "scale " << int(scale) << ", " << threads;
    }
}

TEST(DevelopScale, ConcurrentDevelopmentsGiveTheirOwnBytes)
{
    TestClip clip(160, 96, TestClip::noise(5), 3);
    Look looks[4];
    looks[1].gamma = "Blackmagic Design Video";
    looks[2].exposure = 1;
    looks[3].highlightRecovery = true;
    std::vector<uint16_t> want[4], got[4];
    for (int i = 0; i < 4; ++i)
        want[i] = develop(clip, DecodeScale::Full, 1, looks[i]);
    std::vector<std::thread> callers;
    for (int i = 0; i < 4; ++i)
        callers.emplace_back([&, i] {
            for (int round = 0; round < 5; ++round)
                got[i] = develop(clip, DecodeScale::Full, 6, looks[i]);
        });
    for (std::thread& caller : callers)
        caller.join();
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(got[i], want[i]) << i;
}

TEST(DevelopScale, EighthFromBlockSumsEqualsBinningTheMosaic)
{
    for (auto [w, h] : {std::pair{96u, 64u}, std::pair{100u, 70u}}) {
        TestClip binned(w, h, TestClip::noise(11)), summed(w, h, TestClip::noise(11));
        summed.blockSums = true;
        summed.failingBand = 0; // proves the mosaic is not read at all
        EXPECT_EQ(develop(summed, DecodeScale::Eighth, 4), develop(binned, DecodeScale::Eighth, 4)) << w;
    }
}

TEST(DevelopScale, FailuresLeaveFalse)
{
    std::vector<uint16_t> out(64 * 64 * 4);
    TestClip broken(64, 64, TestClip::noise(1));
    broken.failingBand = 3;
    EXPECT_FALSE(developFrame(broken, 0, DecodeScale::Full, {}, {}, 4, out.data()));
    EXPECT_FALSE(developFrame(broken, 0, DecodeScale::Eighth, {}, {}, 4, out.data()));
    TestClip clip(64, 64, TestClip::noise(1));
    EXPECT_FALSE(developFrame(clip, clip.frameCount(), DecodeScale::Half, {}, {}, 4, out.data()));
    EXPECT_FALSE(developFrame(clip, 0, DecodeScale(3), {}, {}, 4, out.data()));
    EXPECT_FALSE(developFrame(clip, 0, DecodeScale::Full, {}, {}, 4, nullptr));
    EXPECT_TRUE(developFrame(clip, clip.frameCount() - 1, DecodeScale::Full, {}, {}, 0, out.data()));
}

TEST(DevelopScale, TinyMosaicsDevelop)
{
    for (auto [w, h] : {std::pair{1u, 1u}, std::pair{3u, 2u}, std::pair{7u, 9u}})
        for (DecodeScale scale : {DecodeScale::Full, DecodeScale::Half, DecodeScale::Eighth}) {
            TestClip clip(w, h, TestClip::noise(w * h));
            const auto out = develop(clip, scale, 2);
            EXPECT_EQ(out[3], 65535) << w << "x" << h;
        }
}

namespace
{

// A neutral scene of fine detail as the sensor records it: each photosite its channel's share of the scene
// value at its centre, in the white balance a default look undoes, so that any colour in the picture is the
// decode's own.
std::function<uint16_t(uint32_t, uint32_t)> neutralSites(const std::function<double(double x, double y)>& scene)
{
    double response[3];
    sensorResponse(Look{}.kelvin, Look{}.tint, response);
    return [=](uint32_t x, uint32_t y) {
        const int c = int(x % 2 + y % 2);
        return uint16_t(std::lround(256 + (4095 - 256) * kSensorGain * response[c] * scene(x + 0.5, y + 0.5)));
    };
}

// The largest difference between red and blue, and the range of green, over the pixels of a picture at a scale
// away from its edges.
void scaleColour(const TestClip& clip, DecodeScale scale, int* fringe, int* detail)
{
    const auto out = develop(clip, scale, 2);
    uint32_t w, h;
    scaledSize(clip.width(), clip.height(), scale, &w, &h);
    int low = 65535, high = 0;
    *fringe = 0;
    for (uint32_t y = 2; y + 2 < h; ++y)
        for (uint32_t x = 2; x + 2 < w; ++x) {
            const uint16_t* p = &out[(size_t(y) * w + x) * 4];
            *fringe = std::max({*fringe, std::abs(p[0] - p[2]), std::abs(p[0] - p[1]), std::abs(p[2] - p[1])});
            low = std::min<int>(low, p[1]);
            high = std::max<int>(high, p[1]);
        }
    *detail = high - low;
}

} // namespace

// The binning scales take each colour at their pixel's centre: a neutral ramp stays neutral, and neutral fine
// detail (a slanted grating of a few photosites a period) keeps a colour fringe that shrinks quickly with the
// period. Measured at half scale, as a share of the grating's contrast, with red and blue taken from the
// cell's opposite corners (a photosite apart) and now: period 10: 51% and 16%, 16: 33% and 7.4%, 24: 22% and
// 3.4%; the ramp 1154 and 82 codes of 18108. Quarter scale had half scale's old figures (48, 31 and 21%)
// and, as the mean of four centred cells, now 13.9, 6.5 and 3.2% (ramp 58). The eighth scale's block sums hold
// nothing finer than a block, so its red and blue are centred between blocks: 48.9, 31.9 and 21.7% before,
// 44.9, 20.5 and 11.7% now (ramp 279 and 22 codes); gratings finer than 16 photosites (two pixels at that scale)
// alias there, and red and blue, which the sums place a photosite apart, alias differently. Below about 10
// photosites a period red and blue, one site in four, cannot follow the detail at any scale.
TEST(DevelopScale, EachScaleTakesEachColourAtItsPixelsCentre)
{
    const double kPi = 3.14159265358979323846;
    const struct {
        DecodeScale scale;
        const char* name;
        double bounds[3]; // the largest fringe allowed at periods 10, 16 and 24, as a share of the contrast
    } scales[] = {
        {DecodeScale::Half, "half", {0.25, 0.12, 0.06}},
        {DecodeScale::Quarter, "quarter", {0.25, 0.12, 0.06}},
        {DecodeScale::Eighth, "eighth", {0.5, 0.25, 0.15}},
    };
    const double periods[3] = {10, 16, 24}; // photosites
    for (const auto& s : scales) {
        // The same ramp in the scale's pixels: 32 x 24 of them.
        const double f = double(uint32_t(s.scale)) / 2;
        const TestClip ramp(uint32_t(64 * f), uint32_t(48 * f),
                            neutralSites([f](double x, double y) { return 0.02 + 0.004 * x / f + 0.006 * y / f; }));
        int fringe = 0, detail = 0;
        scaleColour(ramp, s.scale, &fringe, &detail);
        EXPECT_LT(fringe, 120) << s.name << " scale, of " << detail; // the sites' rounding, steep near black
        std::printf("neutral ramp at %s scale: fringe %d of %d\n", s.name, fringe, detail);
        for (int i = 0; i < 3; ++i) {
            const double period = periods[i];
            const TestClip grating(192, 128, neutralSites([&](double x, double y) {
                                       return 0.18 + 0.12 * std::sin(2 * kPi * (x + 0.6 * y) / period);
                                   }));
            scaleColour(grating, s.scale, &fringe, &detail);
            EXPECT_LT(fringe, s.bounds[i] * detail) << s.name << " scale, period " << period;
            std::printf("neutral grating of %.0f photosites at %s scale: fringe %d of %d (%.1f%%)\n", period, s.name,
                        fringe, detail, 100.0 * fringe / detail);
        }
    }
}

// The centred half scale through the site tables gives the bytes of the same rows pixel by pixel, at the edges
// (mirrored), on odd sizes, and for values above the 12-bit range that a damaged payload might hold.
TEST(DevelopScale, HalfScaleThroughTablesEqualsPixelByPixel)
{
    for (auto [w, h] : {std::pair{37u, 7u}, std::pair{2u, 2u}, std::pair{6u, 3u}}) {
        std::vector<uint16_t> values(size_t(w) * h);
        std::mt19937 engine(w);
        for (uint16_t& v : values)
            v = uint16_t(engine() % 5000);
        values[0] = 65535;
        values.back() = 65535;
        const MosaicView mosaic{values.data(), w, h};
        Look look;
        look.gamma = "Blackmagic Design Video";
        const PixelPipe pipe(look, {});
        const auto tables = siteTablesFor(pipe, SiteTables::kHalfCentres, 2);
        ASSERT_TRUE(tables);
        std::vector<int32_t> scratch;
        for (uint32_t y = 0; y < h / 2; ++y) {
            std::vector<uint16_t> fast(w / 2 * 4), slow(w / 2 * 4);
            developBinnedRow(mosaic, 1, y, w / 2, pipe, tables.get(), fast.data(), scratch);
            developBinnedRow(mosaic, 1, y, w / 2, pipe, nullptr, slow.data(), scratch);
            EXPECT_EQ(fast, slow) << w << "x" << h << ", row " << y;
        }
    }
}
