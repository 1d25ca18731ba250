// How the encoder bridge reads the numbers of an ffmpeg command line and writes the ones it adds.
#include "encoder/commandanalysis.h"
#include "encoder/commandnumbers.h"
#include "encoder/durationtext.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>

namespace
{

TEST(EncoderNumbers, PlainNumbersReadAsDecimalsAndEverythingElseAsZero)
{
    const struct {
        const char* text;
        double value;
    } cases[] = {
        {"2.5", 2.5},
        {" 2.5 ", 2.5},
        {"-1.25", -1.25},
        {"+3", 3},
        {".5", 0.5},
        {"1e2", 100},
        {"", 0},
        {"00:00:05", 0},
        {"2.5s", 0},
        {"1,5", 0},
        {"0x10", 0},
        {"ten", 0},
        // Infinite and not-a-number readings count as 0 like any other text that is no usable time.
        {"inf", 0},
        {"-inf", 0},
        {"nan", 0},
        {"NaN", 0},
        {"infinity", 0},
        {"1e400", 0},
        {"-1e400", 0},
        {"1e-400", 0},
        {"1e300", 1e300},
    };
    for (const auto& c : cases)
        EXPECT_EQ(plainNumber(QString::fromLatin1(c.text)), c.value) << c.text;
}

// ffmpeg's duration syntax, each row as Debian's ffmpeg 5.1 reads it (-1: ffmpeg refuses the text).
TEST(EncoderNumbers, DurationsReadAsFfmpegReadsThem)
{
    const struct {
        const char* text;
        int64_t micro;
    } cases[] = {
        {"5", 5000000},
        {"-2", -2000000},
        {"+5", 5000000},
        {" 5", 5000000},
        {"5.", 5000000},
        {"2.5", 2500000},
        // Six decimals are ffmpeg's resolution: the sixth counts, a seventh is dropped.
        {"1.000001", 1000001},
        {"1.0000019", 1000001},
        {"0.0416667", 41666},
        {"00:00:05", 5000000},
        {"0:0:5", 5000000},
        {"01:02.5", 62500000},
        {"59:59", 3599000000},
        {"1:5:00", 3900000000},
        {"1:59:59", 7199000000},
        {"9999:00:00.000001", 35996400000001},
        {"0:00:00.000003", 3},
        {"5s", 5000000},
        {"1500ms", 1500000},
        {"1.5ms", 1500},
        {"1us", 1},
        {"0.000003s", 3},
        // Minutes and seconds stop at 59, in H:MM:SS as in MM:SS: "1:60:00" is no time, never two hours.
        {"1:60:00", -1},
        {"1:59:60", -1},
        {"01:60", -1},
        {"60:00", -1},
        {"10000:00:00", -1},
        {".5", -1},
        {"1e0", -1},
        {"4e-05", -1},
        {"5 ", -1},
        {"2S", -1},
        {"inf", -1},
        {"", -1},
        {"99999999999999", -1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(durationMicroseconds(QString::fromLatin1(c.text)).value_or(-1), c.micro) << c.text;
}

// A plain number keeps its exact value; ffmpeg's own syntax is read to its microsecond; anything else is no time.
TEST(EncoderNumbers, TimesArePlainNumbersOrFfmpegDurations)
{
    const struct {
        const char* text;
        std::optional<double> seconds;
    } cases[] = {
        {".5", 0.5},
        {"1e0", 1},
        {"4e-05", 4e-05},
        {"5.55112e-17", 5.55112e-17},
        {" 0.5 ", 0.5},
        {"0.0416667", 0.0416667},
        {"1.0000001", 1.0000001},
        {"1.000001", 1.000001},
        {"-3", -3},
        {"00:00:05", 5},
        {"00:01.0416667", 1.041666},
        {"1500ms", 1.5},
        {"1.000001s", 1.000001},
        {"1:60:00", std::nullopt},
        {"2S", std::nullopt},
        {"inf", std::nullopt},
        {"1e400", std::nullopt},
        {"abc", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(timeSeconds(QString::fromLatin1(c.text)), c.seconds) << c.text;
}

TEST(EncoderNumbers, WholeNumbersAreBaseTenSixtyFourBit)
{
    const struct {
        const char* text;
        int64_t value;
    } cases[] = {
        {"12", 12},
        {" 12 ", 12},
        {"-3", -3},
        {"012", 12},
        {"9223372036854775807", std::numeric_limits<int64_t>::max()},
        {"9223372036854775808", 0},
        {"1.5", 0},
        {"0x10", 0},
        {"", 0},
        {"five", 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(wholeNumber(QString::fromLatin1(c.text)), c.value) << c.text;
}

TEST(EncoderNumbers, BoundingHappensBeforeTheConversion)
{
    constexpr double kInf = std::numeric_limits<double>::infinity();
    const struct {
        double value;
        int64_t low, high, expected;
    } cases[] = {
        {2.7, 0, 10, 2},
        {-0.5, 0, 10, 0},
        {12, 0, 10, 10},
        {10, 0, 10, 10},
        {kInf, 0, 10, 10},
        {-kInf, 0, 10, 0},
        {std::nan(""), 0, 10, 0},
        {1e300, 0, 999, 999},
        {-1e300, std::numeric_limits<int64_t>::min(), 5, std::numeric_limits<int64_t>::min()},
    };
    for (const auto& c : cases)
        EXPECT_EQ(boundedWhole(c.value, c.low, c.high), c.expected) << c.value;
}

TEST(EncoderNumbers, WrittenNumbers)
{
    EXPECT_EQ(rateText(24), "24");
    EXPECT_EQ(rateText(24000.0 / 1001), "23.97602397602398");
    EXPECT_EQ(rateText(30000.0 / 1001), "29.97002997002997");
    EXPECT_EQ(rateText(60000.0 / 1001), "59.94005994005994");
    EXPECT_EQ(rateText(double(47.952f)), "47.95199966430664");
    EXPECT_EQ(secondsText(2.5), "2.500000000");
    EXPECT_EQ(secondsText(0.1), "0.100000000");
    EXPECT_EQ(secondsText(0.0416667), "0.041666700");
    EXPECT_EQ(secondsText(1.0000001), "1.000000100");
    EXPECT_EQ(secondsText(5.55112e-17), "0.000000000");
}

TEST(EncoderNumbers, StoredRatesSnapToCommonRates)
{
    const struct {
        float stored;
        double pipe;
    } cases[] = {
        {23.976f, 24000.0 / 1001},
        {29.97f, 30000.0 / 1001},
        {59.94f, 60000.0 / 1001},
        {24.0f, 24},
        {25.0f, 25},
        {30.0f, 30},
        {48.0f, 48},
        {50.0f, 50},
        {60.0f, 60},
        {120.0f, 120},
        // Nothing close enough: the widened single-precision value itself.
        {47.952f, double(47.952f)},
        {23.98f, double(23.98f)},
        {119.88f, double(119.88f)},
        {12.5f, 12.5},
    };
    for (const auto& c : cases)
        EXPECT_EQ(pipeRateFor(c.stored), c.pipe) << c.stored;
}

// The long side the editor's exports have always had, which decides where smaller frames may be sent at all.
TEST(EncoderNumbers, PlainScaleSideIsTheFirstScaleOfDigitsAnywhere)
{
    const struct {
        const char* chain;
        int32_t side;
    } cases[] = {
        {"scale=1920:1080", 1920},
        {"scale=w=1280:h=720", 1280},
        {"crop=1080:1920,scale=720:1280", 1280},
        {"scale=1280:-2", 1280},
        {"scale=90x160", 90},
        {"scale=99999999999:720", 720},
        {"scale=-2:720", 0},
        {"scale=-1:90", 0},
        {"scale=iw/2:ih/2", 0},
        {"scale=h=90", 0},
        {"hflip", 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(plainScaleSide(QString::fromLatin1(c.chain)), c.side) << c.chain;
    EXPECT_EQ(plainScaleSideOf({"-i", "c.braw", "-vf", "hflip", "a.mov", "-vf", "scale=320:180", "b.mov"}), 0);
    EXPECT_EQ(plainScaleSideOf({"-i", "c.braw", "-filter:v", "scale=320:180", "o.mov"}), 0);
    EXPECT_EQ(plainScaleSideOf({"-i", "c.braw", "-vf", "scale=320:-2", "o.mov"}), 320);
}

TEST(EncoderNumbers, LongSideOfTheFirstScaleFilter)
{
    const struct {
        const char* chain;
        int32_t maxSide;
    } cases[] = {
        {"scale=1920:1080", 1920},
        {"scale=w=1280:h=720", 1280},
        {"scale=1280:-2", 1280},
        {"scale=-2:720", 0},
        {"scale=-1:90", 0},
        {"scale=iw/2:ih/2", 0},
        {"hflip", 0},
        {"scale=640:360,scale=1920:1080", 640},
        // A filter before the scale sees the clip's frames as they come: full size.
        {"crop=1080:1920,scale=720:1280", 0},
        {"fps=24,scale=w=800:h=450", 0},
        {"scale=99999999999:720", 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(maxSideOfFilter(QString::fromLatin1(c.chain)), c.maxSide) << c.chain;
}

// With the clip's size known: frames of the clip's aspect at the long side found are never narrower or lower
// than what the first scale makes.
TEST(EncoderNumbers, LongSideCoversTheScaleOutput)
{
    const struct {
        const char* chain;
        int width, height;
        int32_t maxSide;
    } cases[] = {
        // The editor's own forms on a landscape clip, as they always were.
        {"scale=1920:1080", 3840, 2160, 1920},
        {"scale=1280:-2", 3840, 2160, 1280},
        {"scale=1280:-2", 4096, 2160, 1280},
        {"scale=w=1280:h=720", 3840, 2160, 1280},
        // The clip's aspect applied to the side it sets.
        {"scale=360:-2", 360, 640, 640},
        {"scale=180:-1", 360, 640, 320},
        {"scale=w=180:h=-2", 360, 640, 320},
        // Grown until -2 rounds as from full-size frames: 160x285 would give 286, 162x288 gives 284.
        {"scale=160:-2", 180, 320, 288},
        // 67.5 rounds to 68 from 120x67 as from 320x180: the film's size, as it always was.
        {"scale=120:-2", 320, 180, 120},
        {"scale=180:-1:flags=lanczos", 360, 640, 320},
        // ffmpeg's WxH form is two sides, where its first alone would leave the frames too small.
        {"scale=90x160", 360, 640, 160},
        {"scale=160x90", 640, 360, 160},
        // Another aspect than the clip's: the long side grows until the short side covers.
        {"scale=1920:1080", 4096, 2160, 2048},
        {"scale=200:200", 640, 360, 356},
        // A side of 0 is the clip's own.
        {"scale=0:90", 640, 360, 640},
        // A chain whose first scale of digits does not lead with a width had full-size frames, which always
        // give the film: full size on every shape.
        {"scale=-2:720", 3840, 2160, 0},
        {"scale=-1:90", 320, 180, 0},
        {"scale=-2:320", 360, 640, 0},
        {"scale=-2:180", 640, 360, 0},
        {"scale=h=90", 640, 360, 0},
        {"scale=width=180:height=-1", 360, 640, 0},
        {"scale=s=160x90", 640, 360, 0},
        // What is not reasoned about goes at full size.
        {"scale=iw/2:ih/2", 640, 360, 0},
        {"scale=320:180:force_original_aspect_ratio=decrease", 640, 360, 0},
        {"scale=320:180,transpose=1", 640, 360, 320},
        {"transpose=1,scale=180:-2", 640, 360, 0},
        {"scale='320:180'", 640, 360, 0},
        {"scale@a=320:180", 640, 360, 0},
        {"scale=hd720", 1920, 1080, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(maxSideOfFilter(QString::fromLatin1(c.chain), c.width, c.height), c.maxSide) << c.chain;
}

} // namespace
