// The run modes' argument checks, the reply line, the error path and the exit statuses of brawhelper.
#include "tests/support/clips.h"
#include "tests/support/programs.h"
#include "tests/support/replies.h"
#include "tests/support/trace.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <unistd.h>

namespace
{

const char kExpectedPath[] = "Expected BRAW path";
const char kExpectedTrim[] = "Expected --trim source destination seconds";
const char kCannotLoad[] = "Cannot load Mac Blackmagic RAW SDK";

// The one line a failed run writes, checked byte for byte, and that it ended with status 1.
void expectErrorReply(const RunResult& r, const QString& message, const QString& what)
{
    EXPECT_EQ(r.exitCode(), 1) << qPrintable(what);
    EXPECT_EQ(r.out, errorLine(message)) << qPrintable(what);
    EXPECT_TRUE(r.err.isEmpty()) << qPrintable(what) << r.err.constData();
}

} // namespace

TEST(AppArguments, MissingArgumentsFailBeforeAnyClipIsOpened)
{
    TestDir dir;
    const QString trace = dir.path("trace.jsonl");
    const struct {
        QStringList args;
        const char* message;
    } cases[] = {
        {{}, kExpectedPath},
        {{"--probe"}, kExpectedPath},
        {{"--gyro"}, kExpectedPath},
        {{"--trim", "a.braw", "b.braw"}, kExpectedTrim},
        {{"--trim", "a.braw", "b.braw", "1", "extra"}, kExpectedTrim},
        {{"--trim", "a.braw"}, kExpectedTrim},
        {{"--trim"}, kExpectedTrim},
    };
    for (const auto& c : cases) {
        RunOptions options;
        options.env = {{"BRAW_STANDIN_TRACE", trace}};
        expectErrorReply(runHelper(c.args, options), c.message, c.args.join(' '));
    }
    EXPECT_FALSE(QFile::exists(trace)) << "the SDK was called";
}

TEST(AppArguments, FlagsAreExactAndAnythingElseIsAClipPath)
{
    // Without an SDK every clip path fails when opening, so the mode a first argument selects shows in the
    // message: a mode flag with nothing after it has no clip path, anything else is one.
    TestDir dir;
    const InstallationCopy copy = copyInstallation(dir.root(), false);
    const struct {
        QStringList args;
        const char* message;
    } cases[] = {
        {{"--x"}, kCannotLoad},
        {{"--PROBE"}, kCannotLoad},
        {{"--Gyro"}, kCannotLoad},
        {{"--TRIM", "a", "b"}, "Invalid RAW settings"}, // the clip "--TRIM" with the settings "a"
        {{"-probe"}, kCannotLoad},
        {{"clip.braw", "extended", "ignored", "too"}, kCannotLoad},
        {{"--probe", "clip.braw", "film", "ignored"}, kCannotLoad},
        {{"--trim", "a", "b", "c"}, kCannotLoad},
        {{"--probe"}, kExpectedPath},
    };
    for (const auto& c : cases)
        expectErrorReply(runProgram(copy.brawhelper, c.args), c.message, c.args.join(' '));
}

TEST(AppArguments, SettingsAreCheckedBeforeTheSdkIsLoaded)
{
    // An empty settings argument stays empty (only a missing one means "extended"), and empty is invalid.
    TestDir dir;
    const InstallationCopy copy = copyInstallation(dir.root(), false);
    const QString clip = dir.path("missing.braw");
    const struct {
        QStringList args;
        const char* message;
    } cases[] = {
        {{"--probe", clip, ""}, "Invalid RAW settings"},
        {{"--gyro", clip, "Camera"}, "Invalid RAW settings"},
        {{clip, "raw6:"}, "Invalid RAW settings"},
        {{clip, ""}, "Invalid RAW settings"},
        {{"--probe", clip}, kCannotLoad},
        {{clip, "video"}, kCannotLoad},
    };
    for (const auto& c : cases)
        expectErrorReply(runProgram(copy.brawhelper, c.args), c.message, c.args.join(' '));
}

TEST(AppArguments, SdkThatCannotBeLoadedFailsEveryMode)
{
    // A runtime directory that holds a real shared library without the SDK's entry points, one that holds a
    // file that is no library, and none at all.
    TestDir dir;
    const QStringList layouts{"entry-points-missing", "not-a-library", "no-runtime"};
    for (const QString& layout : layouts) {
        const InstallationCopy copy = copyInstallation(dir.path(layout), false);
        const QString binary = copy.sdkDir + "/BlackmagicRawAPI.framework/BlackmagicRawAPI";
        if (layout != "no-runtime")
            QDir().mkpath(copy.sdkDir + "/BlackmagicRawAPI.framework");
        if (layout == "entry-points-missing") {
            ASSERT_TRUE(QFile::copy(copy.root + "/lib/libbrawcf.so", binary));
        }
        if (layout == "not-a-library") {
            QFile junk(binary);
            ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
            junk.write("not a library\n");
        }
        const QString clip = dir.path("clip.braw");
        for (const QStringList& args :
             {QStringList{"--probe", clip}, {"--gyro", clip, "film"}, {clip}, {"--trim", clip, clip + ".t", "1"}})
            expectErrorReply(runProgram(copy.brawhelper, args), kCannotLoad, layout + ": " + args.join(' '));
    }
}

TEST(AppArguments, EncoderModeFailsOnStandardErrorOnly)
{
    // The message and one line break on standard error, nothing on standard output, status 1; the SDK is
    // missing here, so the clip that is named fails when it is opened.
    TestDir dir;
    const InstallationCopy copy = copyInstallation(dir.root(), false);
    const QString clip = dir.path("clip.braw");
    const struct {
        QStringList args;
        const char* err;
    } cases[] = {
        {{"--ffmpeg"}, "Missing BRAW input\n"},
        {{"--ffmpeg", "extended"}, "Missing BRAW input\n"},
        {{"--ffmpeg", "-i", clip}, "Missing BRAW input\n"}, // "-i" stands where the settings go
        {{"--ffmpeg", "extended", "-f", "null", "-i"}, "Missing BRAW input\n"},
        {{"--ffmpeg", "extended", "-i", clip, "-f", "null", "-"}, "Cannot load Mac Blackmagic RAW SDK\n"},
        {{"--ffmpeg", "", "-i", clip, "-f", "null", "-"}, "Invalid RAW settings\n"},
    };
    for (const auto& c : cases) {
        const RunResult r = runProgram(copy.brawhelper, c.args);
        EXPECT_EQ(r.exitCode(), 1) << qPrintable(c.args.join(' '));
        EXPECT_EQ(r.out, QByteArray()) << qPrintable(c.args.join(' '));
        EXPECT_EQ(r.err, QByteArray(c.err)) << qPrintable(c.args.join(' '));
    }
}

TEST(AppArguments, FailureLinesNobodyReadsStillEndWithStatusOne)
{
    // Standard output (and in encoder mode standard error) is a pipe whose reading end is already closed.
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    ::close(fds[0]);
    const QString fd = QString::number(fds[1]);
    const struct {
        QStringList args;
        const char* redirect;
    } cases[] = {
        {{"--probe"}, ">&"},
        {{"--trim", "a.braw"}, ">&"},
        {{"--ffmpeg", "extended"}, "2>&"},
    };
    for (const auto& c : cases) {
        const QString script = QString("exec \"$0\" \"$@\" ") + c.redirect + fd;
        const RunResult r = runProgram("/bin/bash", QStringList{"-c", script, brawhelperPath()} + c.args);
        EXPECT_EQ(r.exit.signal, 0) << qPrintable(c.args.join(' '));
        EXPECT_EQ(r.exitCode(), 1) << qPrintable(c.args.join(' '));
    }
    ::close(fds[1]);
}
