// The look of a development: white balance, gain, highlights, gamut and curves, predicted from their formulas.
#include "clip/recordedvalues.h"
#include "develop/curvelut.h"
#include "develop/curves.h"
#include "tests/standin/support/develop_reference.h"
#include "tests/standin/support/develop_testclip.h"

#include <gtest/gtest.h>

#include <vector>

using namespace standin;

namespace
{

// Develops small synthetic clips under different looks and checks the 16-bit results, either
// against a separate reference model or against properties such as equal channels, ratios and
// ordering. Typically lookOf fills a Look, flatPixel runs it through developFrame on a uniform
// field, and one pixel comes back to be judged. The custom curve test instead compares whole
// buffers developed from noise, and the last test samples CurveLut directly, without a clip. The
// tests share only constants and helpers, so they can run in any order.
const char kFilm[] = "Blackmagic Design Film";
const char kVideo[] = "Blackmagic Design Video";
const char kExtended[] = "Blackmagic Design Extended Video";
const char kCustom[] = "Blackmagic Design Custom";
const char kCameraGamma[] = "Stand-in Camera Gamma";

// Develops a flat 16x16 field at full scale and returns its centre pixel (R, G, B, A).
std::vector<uint16_t> flatPixel(const Look& look, uint16_t r, uint16_t g, uint16_t b, SensorLevels levels = {})
{
    // A uniform field gives each channel equal neighbours, so interpolation between photosites
    // cannot alter the values and only the look is measured.
    TestClip clip(16, 16, TestClip::flat(r, g, b));
    std::vector<uint16_t> out(16 * 16 * 4);
    // A gtest ASSERT cannot be used in a function that returns a value, so after a failure the
    // caller's checks still run on this buffer. The 2 is the thread count.
    EXPECT_TRUE(developFrame(clip, 0, DecodeScale::Full, look, levels, 2, out.data()));
    // Four values per pixel in row order: column 8 of row 8 starts at (8 * 16 + 8) * 4 = 544, so
    // elements 544 to 547 are returned.
    return {out.begin() + (8 * 16 + 8) * 4, out.begin() + (8 * 16 + 8) * 4 + 4};
}

// Fields without a parameter here, such as recordedIso, gamut and highlightRecovery, keep Look's
// own defaults, and the expectations below depend on those.
Look lookOf(const char* gamma, double kelvin = kKelvin.fallback, double tint = 0, double exposure = 0,
            double iso = kIso.fallback)
{
    Look look;
    look.gamma = gamma;
    look.kelvin = kelvin;
    look.tint = tint;
    look.exposure = exposure;
    look.iso = iso;
    return look;
}

void expectNear(const std::vector<uint16_t>& got, const std::array<uint16_t, 3>& want, int tolerance)
{
    for (int c = 0; c < 3; ++c)
        EXPECT_NEAR(got[c], want[c], tolerance) << "channel " << c;
    // The tolerance covers colour only; alpha must be exactly opaque.
    EXPECT_EQ(got[3], 65535);
}

} // namespace

TEST(DevelopLook, FlatFieldsMatchTheDocumentedFormulas)
{
    struct Case {
        Look look;
        uint16_t r, g, b;
    };
    // Paired below with the plain Film look on the same raw values, so that both highlight paths
    // are held to the model.
    Look recovered = lookOf(kFilm);
    recovered.highlightRecovery = true;
    const Case cases[] = {
        {lookOf(kFilm), 800, 1300, 1000},
        {lookOf(kVideo), 800, 1300, 1000},
        {lookOf(kExtended), 800, 1300, 1000},
        {lookOf(kCameraGamma), 800, 1300, 1000},
        {lookOf(kFilm, 3200, 0), 1200, 1300, 500},
        {lookOf(kFilm, 5600, 30), 800, 1300, 1000},
        {lookOf(kVideo, 5600, -20, 1.5), 400, 600, 500},
        {lookOf(kVideo, 7500, 0, -1, 1600), 700, 1500, 1200},
        {lookOf(kFilm), 300, 200, 100}, // at and near black
        {lookOf(kFilm), 4095, 4095, 4095},
        {recovered, 4095, 4095, 4095},
        {lookOf(kFilm), 3000, 4095, 3500}, // green clipped
        {recovered, 3000, 4095, 3500},
    };
    // flatPixel is left on its default levels, so the reference needs a default SensorLevels too.
    // Other levels would have to be passed to both.
    const SensorLevels levels;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.look.gamma + " " + std::to_string(c.look.kelvin) + " " + std::to_string(c.r) + "/" +
                     std::to_string(c.g) + "/" + std::to_string(c.b));
        const double raw[3] = {double(c.r), double(c.g), double(c.b)};
        expectNear(flatPixel(c.look, c.r, c.g, c.b), reference::pixel(c.look, levels, raw), 2);
    }
}

TEST(DevelopLook, ExposureAndIsoScaleLinearLight)
{
    // Through the inverse of the Film curve the developed values are linear light again.
    auto linear = [](const Look& look) { return reference::filmInverse(flatPixel(look, 600, 900, 700)[1] / 65535.0); };
    // The later results are divided by this one, which cancels the grey's own level: one stop up
    // must give 2, two stops down 0.25.
    const double base = linear(lookOf(kFilm));
    EXPECT_NEAR(linear(lookOf(kFilm, 5600, 0, 1)) / base, 2.0, 0.01);
    EXPECT_NEAR(linear(lookOf(kFilm, 5600, 0, -2)) / base, 0.25, 0.01);
    EXPECT_NEAR(linear(lookOf(kFilm, 5600, 0, 0, 1600)) / base, 2.0, 0.01);
    // The gain follows the ratio of iso to recordedIso: 1600 in the first doubled the light above,
    // and 1600 in the second halves it here.
    Look recordedHigher = lookOf(kFilm);
    recordedHigher.recordedIso = 1600;
    EXPECT_NEAR(linear(recordedHigher) / base, 0.5, 0.01);
}

TEST(DevelopLook, GreyRecordedUnderALightIsNeutralWithThatWhiteBalance)
{
    const SensorLevels levels;
    for (double kelvin : {2800.0, 5600.0, 9000.0}) {
        double response[3];
        sensorResponse(kelvin, 10, response);
        // Builds the raw value of a 20% grey as tinted by the light. With levels of 256 and 4095
        // and a response of 1 it is 256 + 0.2 * 3839 = 1023.8, cut to 1023; the lost fraction is
        // one reason the channels are only nearly equal.
        auto raw = [&](int c) { return uint16_t(levels.black + 0.2 * response[c] * (levels.white - levels.black)); };
        const auto right = flatPixel(lookOf(kVideo, kelvin, 10), raw(0), raw(1), raw(2));
        EXPECT_NEAR(right[0], right[1], 60) << kelvin;
        EXPECT_NEAR(right[2], right[1], 60) << kelvin;
        // The same raw values under a setting 1.6 times too high, for example 8960 for 5600, must
        // show a clear cast. Without this check, a development that ignored kelvin might pass for
        // some lights.
        const auto wrong = flatPixel(lookOf(kVideo, kelvin * 1.6, 10), raw(0), raw(1), raw(2));
        EXPECT_GT(std::abs(int(wrong[0]) - int(wrong[2])), 2000) << kelvin;
    }
}

TEST(DevelopLook, ClippedHighlightsTurnWhiteOrAreRecovered)
{
    Look look = lookOf(kFilm);
    const auto clipped = flatPixel(look, 3000, 4095, 3500);
    EXPECT_EQ(clipped[0], clipped[1]);
    EXPECT_EQ(clipped[2], clipped[1]);
    look.highlightRecovery = true;
    const auto recovered = flatPixel(look, 3000, 4095, 3500);
    EXPECT_GT(recovered[0], clipped[0]); // unclipped red keeps its level above the clipped green's
    // The clipped green is rebuilt to at least the level of red, so the highlight does not turn
    // magenta.
    EXPECT_GE(recovered[1], recovered[0]);

    const auto whiteOff = flatPixel(lookOf(kFilm), 4095, 4095, 4095);
    // look still has highlightRecovery set from above, while whiteOff was developed from a fresh
    // look without it.
    const auto whiteOn = flatPixel(look, 4095, 4095, 4095);
    EXPECT_EQ(whiteOn[0], whiteOn[1]);
    EXPECT_EQ(whiteOn[2], whiteOn[1]);
    EXPECT_GT(whiteOn[1], whiteOff[1] + 2000); // recovery keeps the range above the first channel to clip
}

TEST(DevelopLook, TheFourLooksDiffer)
{
    const char* gammas[] = {kFilm, kVideo, kExtended, kCameraGamma};
    // Greys, and a red for the log, whose tones are close to Film's but whose colours are pale.
    const uint16_t pixels[][3] = {
        {300, 300, 300}, {700, 700, 700}, {1500, 1500, 1500}, {3000, 3000, 3000}, {1200, 400, 350}};
    // Starting j at i + 1 visits each pair once, six in all. A pair passes if a single channel of
    // a single pixel differs by more than 2500 codes, so looks may agree closely elsewhere.
    for (size_t i = 0; i < 4; ++i)
        for (size_t j = i + 1; j < 4; ++j) {
            int largest = 0;
            for (const auto& p : pixels) {
                const auto a = flatPixel(lookOf(gammas[i]), p[0], p[1], p[2]);
                const auto b = flatPixel(lookOf(gammas[j]), p[0], p[1], p[2]);
                for (int c = 0; c < 3; ++c)
                    largest = std::max(largest, std::abs(int(a[c]) - int(b[c])));
            }
            EXPECT_GT(largest, 2500) << gammas[i] << " vs " << gammas[j];
        }
}

TEST(DevelopLook, TheSensorLogIsTheFlattestAndPalestLook)
{
    const auto black = uint16_t(kRecordedBlackLevel), white = uint16_t(kRecordedWhiteLevel);
    const auto log = lookOf(kCameraGamma);
    // Its black sits near 0.09 and middle grey (recorded at a quarter of the range times 0.18) near 0.40.
    EXPECT_NEAR(flatPixel(log, black, black, black)[1] / 65535.0, 0.09, 0.002);
    double response[3];
    sensorResponse(kKelvin.fallback, 0, response);
    auto grey = [&](int c) {
        // Rounded to the nearest count rather than cut, because the result is held to 0.004. With
        // levels of 256 and 4095, a gain of 0.25 and a response of 1: 256 + 3839 * 0.045 = 428.8,
        // stored as 429.
        return uint16_t(std::lround(black + (white - black) * kSensorGain * 0.18 * response[c]));
    };
    const auto developedGrey = flatPixel(log, grey(0), grey(1), grey(2));
    for (int c = 0; c < 3; ++c)
        EXPECT_NEAR(developedGrey[c] / 65535.0, 0.40, 0.004) << c;
    // From black to the sensor's clip it spans the least of the four looks.
    auto span = [&](const char* gamma) {
        return int(flatPixel(lookOf(gamma), white, white, white)[1]) -
               int(flatPixel(lookOf(gamma), black, black, black)[1]);
    };
    for (const char* other : {kFilm, kVideo, kExtended})
        EXPECT_LT(span(kCameraGamma), span(other)) << other;
    // A red comes out with its channels closer together than in Film, the flattest of the others.
    auto spread = [](const std::vector<uint16_t>& p) { return int(p[0]) - int(p[1]); };
    EXPECT_LT(spread(flatPixel(log, 1200, 400, 350)), 0.7 * spread(flatPixel(lookOf(kFilm), 1200, 400, 350)));
}

TEST(DevelopLook, NeutralCustomCurveEqualsItsBase)
{
    // Noise spreads many raw values over the picture, and the buffers are compared for exact
    // equality, so a neutral custom curve may not add even one code of rounding.
    TestClip clip(64, 32, TestClip::noise(7));
    for (const char* base : {kFilm, kVideo, kExtended, kCameraGamma}) {
        Look custom = lookOf(kCustom);
        custom.customBase = base;
        // As the SDK hands them over: 32-bit floats.
        custom.midpoint = double(0.41f);
        custom.saturation = custom.highlights = custom.shadows = custom.whiteLevel = custom.blackLevel = 1.0f;
        std::vector<uint16_t> want(64 * 32 * 4), got(64 * 32 * 4);
        ASSERT_TRUE(developFrame(clip, 0, DecodeScale::Full, lookOf(base), {}, 3, want.data()));
        ASSERT_TRUE(developFrame(clip, 0, DecodeScale::Full, custom, {}, 3, got.data()));
        EXPECT_EQ(got, want) << base;
    }
    // A clip's defaults for a gamma need not be the plain values: its defaults are what is neutral then.
    Look custom = lookOf(kCustom);
    custom.customBase = kVideo;
    // Fields not copied from here stay at Look's defaults, so those defaults must match their
    // entries in this list for the look to count as neutral.
    custom.customNeutral = {0.25f, 1.1f, 0.45f, 0.95f, 1.05f, 1, 1, 0};
    custom.contrast = custom.customNeutral.contrast;
    custom.saturation = custom.customNeutral.saturation;
    custom.midpoint = custom.customNeutral.midpoint;
    custom.highlights = custom.customNeutral.highlights;
    custom.shadows = custom.customNeutral.shadows;
    std::vector<uint16_t> want(64 * 32 * 4), got(64 * 32 * 4);
    ASSERT_TRUE(developFrame(clip, 0, DecodeScale::Full, lookOf(kVideo), {}, 3, want.data()));
    ASSERT_TRUE(developFrame(clip, 0, DecodeScale::Full, custom, {}, 3, got.data()));
    EXPECT_EQ(got, want);
    // One value moved off its neutral must change the picture, which shows that the equality above
    // does not come from ignoring the custom values.
    custom.contrast += 0.2;
    ASSERT_TRUE(developFrame(clip, 0, DecodeScale::Full, custom, {}, 3, got.data()));
    EXPECT_NE(got, want);
}

TEST(DevelopLook, CustomCurveValuesShapeThePicture)
{
    // customBase is not set, so the base curve is the one Look names by default.
    Look custom = lookOf(kCustom);
    const uint16_t dark = 300, bright = 1500;
    auto green = [&](const Look& look, uint16_t raw) { return int(flatPixel(look, raw, raw, raw)[1]); };
    const int baseDark = green(custom, dark), baseBright = green(custom, bright);

    struct Case {
        const char* name;
        void (*set)(Look&);
        int darkSign, brightSign; // how the dark and the bright grey move against the base curve
    };
    const Case cases[] = {
        {"contrast", [](Look& l) { l.contrast = 0.5; }, -1, +1},
        {"shadows", [](Look& l) { l.shadows = 1.5; }, +1, 0},
        {"highlights", [](Look& l) { l.highlights = 1.5; }, 0, +1},
        {"blackLevel", [](Look& l) { l.blackLevel = 1.4; }, +1, +1},
        {"whiteLevel", [](Look& l) { l.whiteLevel = 0.8; }, -1, -1},
        {"midpoint", [](Look& l) { l.midpoint = 0.5; }, +1, +1},
    };
    for (const Case& c : cases) {
        Look look = custom;
        c.set(look);
        const int d = green(look, dark) - baseDark, b = green(look, bright) - baseBright;
        // Reduces the movement to a sign with a dead band of 100 codes: 350 gives 1, -700 gives -1
        // and -40 gives 0. An expected 0 therefore means barely moved, not unchanged.
        EXPECT_EQ((d > 100) - (d < -100), c.darkSign) << c.name << " dark moved " << d;
        EXPECT_EQ((b > 100) - (b < -100), c.brightSign) << c.name << " bright moved " << b;
    }

    Look grey = custom;
    grey.saturation = 0;
    const auto colour = flatPixel(grey, 2000, 1000, 600);
    EXPECT_NEAR(colour[0], colour[1], 1);
    EXPECT_NEAR(colour[2], colour[1], 1);

    Look legal = custom;
    legal.videoBlackLevel = 1;
    // Raw 256 is the black level, so the curve is read at 0. The legal range then maps 0 to
    // 64/1023 and 1 to 940/1023, 876 steps apart.
    EXPECT_NEAR(flatPixel(legal, 256, 256, 256)[1], reference::quantize((64 + 876 * reference::film(0)) / 1023), 2);
}

TEST(DevelopLook, GamutsSaturateColourAndKeepGrey)
{
    // wide keeps Look's default gamut. The same yellow needs more extreme channel values in the
    // smaller Rec.709, hence the larger gap between red and blue.
    Look wide = lookOf(kVideo), narrow = lookOf(kVideo);
    narrow.gamut = "Rec.709";
    const auto a = flatPixel(wide, 1400, 1400, 700), b = flatPixel(narrow, 1400, 1400, 700);
    EXPECT_GT(int(b[0]) - int(b[2]), int(a[0]) - int(a[2]) + 1000);
    // These raw values are unequal because they are a grey before white balance; after it both
    // gamuts must leave the channels within 40 codes.
    const auto greyWide = flatPixel(wide, 889, 1408, 1085), greyNarrow = flatPixel(narrow, 889, 1408, 1085);
    const auto spread = [](const std::vector<uint16_t>& p) {
        return std::max({p[0], p[1], p[2]}) - std::min({p[0], p[1], p[2]});
    };
    EXPECT_LE(spread(greyWide), 40);
    EXPECT_LE(spread(greyNarrow), 40);
}

TEST(DevelopLook, CurveTablesFollowTheExactCurves)
{
    for (const char* gamma : {kFilm, kVideo, kExtended, kCameraGamma}) {
        const Look look = lookOf(gamma);
        const CurveLut lut(look);
        double worst = 0;
        // Fixed steps of 1e-6 cover the steep start, where a purely proportional step would never
        // leave 0. From 0.01 on, steps grow by 0.07%, which reaches 160 in about 14,000 more
        // samples.
        for (double x = 0; x < 160; x = x < 0.01 ? x + 1e-6 : x * 1.0007 + 1e-7)
            worst = std::max(worst, std::fabs(lut(float(x)) - lookCurve(look, float(x))));
        EXPECT_LT(worst, 2.5 / 65535) << gamma; // smooth parts far better; the most at a kink such as white
        // Inputs below the table, and NaN, must read as black. Converting NaN to an integer index
        // is undefined in C++, so it has to be caught before the lookup.
        EXPECT_EQ(lut(-1.0f), lut(0.0f)) << gamma;
        EXPECT_EQ(lut(std::nanf("")), lut(0.0f)) << gamma;
    }
}
