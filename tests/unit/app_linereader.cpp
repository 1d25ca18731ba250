// Reading command lines: any length, the last line without a line break, and memory running out mid-line.
#include "app/interactive/linereader.h"

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <vector>

namespace
{

std::vector<QByteArray> readAll(const QByteArray& input)
{
    // fmemopen refuses an empty buffer, so an empty input is a stream at its end.
    std::FILE* stream = input.isEmpty() ? std::fopen("/dev/null", "r")
                                        : fmemopen(const_cast<char*>(input.constData()), size_t(input.size()), "r");
    EXPECT_NE(stream, nullptr);
    std::vector<QByteArray> lines;
    {
        LineReader reader(stream);
        QByteArray line;
        while (reader.next(&line))
            lines.push_back(QByteArray(line.constData(), line.size()));
    }
    std::fclose(stream);
    return lines;
}

// An endless line: never a "\n", never the end (unused where the sanitizers make its test skip).
[[maybe_unused]] ssize_t endlessLine(void*, char* buffer, size_t size)
{
    std::memset(buffer, 'x', size);
    return ssize_t(size);
}

} // namespace

TEST(LineReader, SplitsAtLineBreaksOnly)
{
    const QByteArray longLine(5 << 20, 'q');
    const struct {
        QByteArray input;
        std::vector<QByteArray> lines;
    } cases[] = {
        {"", {}},
        {"\n", {""}},
        {"\n\n", {"", ""}},
        {"a\nb\n", {"a", "b"}},
        {"a\nlast", {"a", "last"}},
        {"crlf\r\n", {"crlf\r"}},
        {QByteArray("nul\0inside\n", 11), {QByteArray("nul\0inside", 10)}},
        {"short\n" + longLine + "\nshort", {"short", longLine, "short"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(readAll(c.input), c.lines) << c.input.left(20).constData();
}

TEST(LineReaderDeathTest, ALineLargerThanMemoryIsAFailureNotTheEnd)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the sanitizers reserve more address space than the limit allows";
#else
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            // Room for the process as it is and some growth, far less than the line.
            rlimit limit{};
            getrlimit(RLIMIT_AS, &limit);
            limit.rlim_cur = rlim_t(1) << 30;
            setrlimit(RLIMIT_AS, &limit);
            std::FILE* stream = fopencookie(nullptr, "r", {endlessLine, nullptr, nullptr, nullptr});
            LineReader reader(stream);
            QByteArray line;
            try {
                reader.next(&line);
            } catch (const std::bad_alloc&) {
                std::_Exit(3);
            }
            std::_Exit(0);
        },
        ::testing::ExitedWithCode(3), "");
#endif
}
