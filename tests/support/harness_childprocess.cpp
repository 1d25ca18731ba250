// The test harness's child process against /bin/sh: bytes, exit statuses, bounds and environment.
#include "tests/support/childprocess.h"
#include "tests/support/programs.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>

// Exercises the process plumbing with small shell scripts whose results are known exactly. Two
// tests use runProgram() for complete runs, and two drive a ChildProcess step by step, where the
// order of reads and the data left in the buffer matter.
TEST(HarnessChild, PassesBytesBothWaysAndReportsHowTheChildEnded)
{
    // The explicit length of 5 carries the NUL through, where a plain literal would stop after
    // "a". The 3000000 zero bytes exceed a pipe's usual capacity, so the run finishes only if
    // output is collected while the child is still writing.
    struct Case {
        const char* script;
        QByteArray input;
        QByteArray out;
        QByteArray err;
        int exitCode;
        int signal;
    } cases[] = {
        {"cat; printf 'e\\n' >&2; exit 3", QByteArray("a\0b\r\n", 5), QByteArray("a\0b\r\n", 5), "e\n", 3, 0},
        {"kill -TERM $$", {}, {}, {}, -1, SIGTERM},
        {"head -c 3000000 /dev/zero", {}, QByteArray(3000000, '\0'), {}, 0, 0},
    };
    for (const Case& c : cases) {
        RunOptions options;
        options.input = c.input;
        const RunResult r = runProgram("/bin/sh", {"-c", c.script}, options);
        EXPECT_EQ(r.out, c.out) << c.script;
        EXPECT_EQ(r.err, c.err) << c.script;
        EXPECT_EQ(r.exit.exitCode, c.exitCode) << c.script;
        EXPECT_EQ(r.exit.signal, c.signal) << c.script;
        EXPECT_FALSE(r.exit.timedOut) << c.script;
    }
}

TEST(HarnessChild, BoundedWaitsGiveUpAndKill)
{
    ChildProcess child("/bin/sh", {"-c", "printf 'par'; sleep 30"});
    // No newline ever follows "par", so this read gives up, as does the next one, which asks for 4
    // bytes when 3 are there. Neither may consume anything, which the third read proves by getting
    // all 3.
    EXPECT_FALSE(child.readLine(200).has_value());
    EXPECT_FALSE(child.readExactly(4, 100).has_value());
    EXPECT_EQ(child.readExactly(3, 100).value_or("none"), "par");
    // The sleep outlasts this bound, so the child ends by being killed.
    const ChildExit ended = child.finish(200);
    EXPECT_TRUE(ended.timedOut);
    EXPECT_FALSE(ended.exited());
}

TEST(HarnessChild, EnvironmentIsHermeticAndTakesExtras)
{
    ::setenv("BRAW_STANDIN_FAULTS", "{\"leaked\":1}", 1);
    ::setenv("HARNESS_DROPPED", "x", 1);
    // HARNESS_DROPPED lacks the filtered prefixes and goes away because of its null value, while
    // BRAW_STANDIN_FAULTS must vanish without being mentioned here.
    RunOptions options;
    options.env = {{"HARNESS_DROPPED", QString()}, {"BRAW_STANDIN_CUDA", ""}, {"TALVERO_BRAW_CPU_THREADS", "7"}};
    const RunResult r =
        runProgram("/bin/sh",
                   {"-c", "printf '%s|%s|%s|%s' \"${BRAW_STANDIN_FAULTS-unset}\" \"${HARNESS_DROPPED-unset}\" "
                          "\"${BRAW_STANDIN_CUDA-unset}\" \"$TALVERO_BRAW_CPU_THREADS\""},
                   options);
    ::unsetenv("BRAW_STANDIN_FAULTS");
    ::unsetenv("HARNESS_DROPPED");
    // The shell's ${X-unset} yields "unset" just for a missing variable, so the empty third field
    // shows one that is set but empty.
    EXPECT_EQ(r.out, "unset|unset||7");
}

TEST(HarnessChild, InteractiveLinesAndBlocksInOrder)
{
    // Each number sent comes back as a line followed by that many zero bytes.
    ChildProcess child("/bin/sh",
                       {"-c", "while read -r n; do printf 'n=%s\\n' \"$n\"; head -c \"$n\" /dev/zero; done"});
    // 0 checks that an empty block succeeds at once, and 200000 needs more than one pipeful.
    for (int n : {0, 5, 200000}) {
        ASSERT_TRUE(child.write(QByteArray::number(n) + "\n"));
        EXPECT_EQ(child.readLine().value_or("none"), "n=" + QByteArray::number(n));
        EXPECT_EQ(child.readExactly(n).value_or("none"), QByteArray(n, '\0'));
    }
    // End of input makes the shell's read fail, which ends the loop with status 0.
    child.closeInput();
    EXPECT_EQ(child.finish().exitCode, 0);
    EXPECT_TRUE(child.takeBuffered().isEmpty());
}
