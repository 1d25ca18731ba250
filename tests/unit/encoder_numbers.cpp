// How the encoder bridge reads the numbers of an ffmpeg command line and writes the ones it adds.
#include "commandanalysis.h"
#include "commandnumbers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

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

TEST(EncoderNumbers, LongSideOfTheFirstScaleFilter)
{
    const struct {
        const char* chain;
        int32_t maxSide;
    } cases[] = {
        {"scale=1920:1080", 1920},
        {"scale=w=1280:h=720", 1280},
        {"crop=1080:1920,scale=720:1280", 1280},
        {"scale=1280:-2", 1280},
        {"scale=-2:720", 0},
        {"scale=iw/2:ih/2", 0},
        {"hflip", 0},
        {"scale=640:360,scale=1920:1080", 640},
        {"scale=99999999999:720", 720},
        {"fps=24,scale=w=800", 800},
    };
    for (const auto& c : cases)
        EXPECT_EQ(maxSideOfFilter(QString::fromLatin1(c.chain)), c.maxSide) << c.chain;
}

} // namespace
