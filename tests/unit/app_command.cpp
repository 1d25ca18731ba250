// Reading interactive commands: what counts as an empty object and the integer rules of "frame" and "maxSide".
#include "app/interactive/command.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

namespace
{

// Checks how parseCommand turns one line of text into a Command, using tables of lines and the
// fields expected from them. The first test covers the numbers, the second the quit and save keys,
// and the last a line of several megabytes. The limits below mark the edges of the 64-bit frame
// and the 32-bit maxSide.
constexpr int64_t kMin64 = std::numeric_limits<int64_t>::min();
constexpr int64_t kMax64 = std::numeric_limits<int64_t>::max();
constexpr int32_t kMax32 = std::numeric_limits<int32_t>::max();
constexpr int32_t kMin32 = std::numeric_limits<int32_t>::min();

// An expected frame of -1 or maxSide of 0 is also what a missing or refused value gives, so those
// rows show only that the default was taken.
struct Case {
    const char* line;
    int64_t frame;
    int32_t maxSide;
};

} // namespace

TEST(Command, FrameAndMaxSideFollowTheWholeNumberRules)
{
    // The rows at the limits come in pairs: 9223372036854775807 is kept while one more gives -1,
    // and 2147483647 is kept while one more gives 0. A double cannot hold 9223372036854775807
    // exactly, so that row fails if the number is read through one. Each field is judged alone, as
    // a refused maxSide does not affect the frame.
    const Case cases[] = {
        // Not an object: the empty object, so frame -1.
        {"", -1, 0},
        {"[1,2]", -1, 0},
        {"{\"frame\":3", -1, 0},
        {"42", -1, 0},
        {"\"text\"", -1, 0},
        {"{\"frame\":3}{\"frame\":4}", -1, 0},
        // Whole numbers in range, however written.
        {"{\"frame\":3,\"maxSide\":960}", 3, 960},
        {"{\"frame\":0}", 0, 0},
        {"{\"frame\":7.0,\"maxSide\":1e3}", 7, 1000},
        {"{\"frame\":9223372036854775807}", kMax64, 0},
        {"{\"frame\":-9223372036854775808}", kMin64, 0},
        {"{\"maxSide\":2147483647}", -1, kMax32},
        {"{\"maxSide\":-2147483648}", -1, kMin32},
        {"{\"maxSide\":-5}", -1, -5},
        // Anything else is the default.
        {"{\"frame\":9223372036854775808}", -1, 0},
        {"{\"frame\":1e19}", -1, 0},
        {"{\"frame\":2.5,\"maxSide\":960.5}", -1, 0},
        {"{\"frame\":\"3\",\"maxSide\":\"960\"}", -1, 0},
        {"{\"frame\":true,\"maxSide\":true}", -1, 0},
        {"{\"frame\":null,\"maxSide\":null}", -1, 0},
        {"{\"frame\":[3],\"maxSide\":{}}", -1, 0},
        {"{\"maxSide\":2147483648}", -1, 0},
        {"{\"frame\":1e20,\"maxSide\":1e20}", -1, 0},
        {"{\"maxSide\":2147483648.0}", -1, 0},
        {"{\"maxSide\":-2147483649}", -1, 0},
        {"{\"Frame\":3,\"MaxSide\":9}", -1, 0},
        // A carriage return before the line end is JSON whitespace.
        {"{\"frame\":5,\"maxSide\":64}\r", 5, 64},
        {" \t{\"frame\":5} \r", 5, 0},
    };
    for (const Case& c : cases) {
        const Command command = parseCommand(c.line);
        EXPECT_EQ(command.frame, c.frame) << c.line;
        EXPECT_EQ(command.maxSide, c.maxSide) << c.line;
        // No line in this table has a quit or save key, so both flags must stay false, even for
        // lines that are not objects.
        EXPECT_FALSE(command.quit) << c.line;
        EXPECT_FALSE(command.save) << c.line;
    }
}

TEST(Command, QuitAndSaveAreDecidedByPresence)
{
    // The value of quit does not matter, so false and null also quit, but the key is
    // case-sensitive. A save that is not text still sets save and leaves the path empty, which
    // keeps it distinct from a command without save.
    const struct {
        const char* line;
        bool quit;
        bool save;
        const char* path;
    } cases[] = {
        {"{\"quit\":true}", true, false, ""},
        {"{\"quit\":false}", true, false, ""},
        {"{\"quit\":null}", true, false, ""},
        {"{\"quit\":0,\"frame\":1,\"save\":\"a.png\"}", true, true, "a.png"},
        {"{\"Quit\":true}", false, false, ""},
        {"{\"frame\":1,\"save\":\"/tmp/x y/\u00e9.tiff\"}", false, true, "/tmp/x y/\u00e9.tiff"},
        {"{\"frame\":1,\"save\":\"\"}", false, true, ""},
        {"{\"frame\":1,\"save\":5}", false, true, ""},
        {"{\"frame\":1,\"save\":null}", false, true, ""},
        {"{\"frame\":1,\"save\":[\"a.png\"]}", false, true, ""},
    };
    for (const auto& c : cases) {
        const Command command = parseCommand(c.line);
        EXPECT_EQ(command.quit, c.quit) << c.line;
        EXPECT_EQ(command.save, c.save) << c.line;
        // The table holds the path as UTF-8 bytes, so it is decoded before the comparison, which
        // matters for the row with an accented letter.
        EXPECT_EQ(command.savePath, QString::fromUtf8(c.path)) << c.line;
    }
}

TEST(Command, LongLinesAreReadWhole)
{
    // Unknown keys are ignored however much of the line they fill.
    const QByteArray line = "{\"pad\":\"" + QByteArray(4 << 20, 'x') + "\",\"frame\":12,\"maxSide\":256}";
    // The 4 MiB of padding comes before both numbers, so a parser that stopped early would give
    // the defaults -1 and 0 instead of 12 and 256.
    const Command command = parseCommand(line);
    EXPECT_EQ(command.frame, 12);
    EXPECT_EQ(command.maxSide, 256);
}
