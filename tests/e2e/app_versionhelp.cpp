// brawhelper --version and --help: answered before any clip or SDK is touched, only as the exact first argument.
#include "tests/support/clips.h"
#include "tests/support/programs.h"
#include "tests/support/replies.h"

#include <QFile>
#include <QRegularExpression>

#include <gtest/gtest.h>

TEST(AppVersionHelp, AnsweredOnStandardOutputWithStatusZeroAndNoSdkCall)
{
    TestDir dir;
    const QString trace = dir.path("trace.jsonl");
    // A copy without the SDK shows that neither needs it; the trace that nothing reached the build's SDK.
    const InstallationCopy copy = copyInstallation(dir.path("no-sdk"), false);
    // The first line as it always was, then the notice of GNU's standards: copyright, licence, no warranty.
    const QRegularExpression versionText("^brawhelper " BRAW_VERSION " \\(Qt 6\\.\\d+\\.\\d+\\)\n"
                                         "Copyright \\(C\\) \\d{4} the brawhelper contributors\n"
                                         "License Apache-2\\.0: Apache License, Version 2\\.0 <https://[^>]+>\n"
                                         "This is free software: you are free to change and redistribute it\\.\n"
                                         "There is NO WARRANTY, to the extent permitted by law\\.\n$");
    for (const QString& program : {brawhelperPath(), copy.brawhelper}) {
        for (const QStringList& args : {QStringList{"--version"}, QStringList{"--version", "clip.braw", "film"}}) {
            RunOptions options;
            options.env = {{"BRAW_STANDIN_TRACE", trace}};
            const RunResult r = runProgram(program, args, options);
            EXPECT_EQ(r.exitCode(), 0) << qPrintable(args.join(' '));
            EXPECT_TRUE(versionText.match(QString::fromUtf8(r.out)).hasMatch()) << r.out.constData();
            EXPECT_TRUE(r.err.isEmpty()) << r.err.constData();
        }
        for (const QStringList& args : {QStringList{"--help"}, QStringList{"--help", "--probe"}}) {
            RunOptions options;
            options.env = {{"BRAW_STANDIN_TRACE", trace}};
            const RunResult r = runProgram(program, args, options);
            EXPECT_EQ(r.exitCode(), 0) << qPrintable(args.join(' '));
            EXPECT_TRUE(r.out.startsWith("Usage:\n")) << r.out.constData();
            for (const char* mode : {"--probe CLIP", "--gyro CLIP", "--trim SOURCE DEST SECONDS", "--ffmpeg SETTINGS",
                                     "brawhelper CLIP [SETTINGS]"})
                EXPECT_TRUE(r.out.contains(mode)) << mode;
            // As GNU's tools end theirs: where to report problems.
            const QList<QByteArray> lines = r.out.trimmed().split('\n');
            EXPECT_TRUE(lines.last().startsWith("Report bugs")) << lines.last().constData();
            EXPECT_TRUE(lines.last().contains("README.md")) << lines.last().constData();
            EXPECT_TRUE(r.out.endsWith("\n"));
            EXPECT_TRUE(r.err.isEmpty()) << r.err.constData();
        }
    }
    EXPECT_FALSE(QFile::exists(trace)) << "the SDK was called";
}

TEST(AppVersionHelp, AnyOtherSpellingOrPlaceKeepsItsMeaning)
{
    // Without an SDK, every clip path fails when it is opened: these are all clip paths (or a mode's clip).
    TestDir dir;
    const InstallationCopy copy = copyInstallation(dir.root(), false);
    const QString cannotLoad = "Cannot load Mac Blackmagic RAW SDK";
    const QStringList firsts{"--HELP", "-h", "-help", "--Version", "-v", "--help=1", "--version ", " --help", "help"};
    for (const QString& first : firsts) {
        const RunResult r = runProgram(copy.brawhelper, {first});
        EXPECT_EQ(r.exitCode(), 1) << qPrintable(first);
        EXPECT_EQ(r.out, errorLine(cannotLoad)) << qPrintable(first);
    }
    for (const QStringList& args : {QStringList{"--probe", "--help"}, QStringList{"--gyro", "--version"},
                                    QStringList{"--trim", "--help", "b.braw", "1"}}) {
        const RunResult r = runProgram(copy.brawhelper, args);
        EXPECT_EQ(r.exitCode(), 1) << qPrintable(args.join(' '));
        EXPECT_EQ(r.out, errorLine(cannotLoad)) << qPrintable(args.join(' '));
    }
    const RunResult encoder = runProgram(copy.brawhelper, {"--ffmpeg", "--help"});
    EXPECT_EQ(encoder.exitCode(), 1);
    EXPECT_EQ(encoder.out, QByteArray());
    EXPECT_EQ(encoder.err, QByteArray("Missing BRAW input\n"));
}

TEST(AppVersionHelp, ClipNamedLikeTheQuestionIsReachedThroughItsPath)
{
    TestDir dir;
    makeClip(dir, {"--size", "64x36", "--frames", "2"}, "--help");
    RunOptions options;
    options.workDir = dir.root();
    const RunResult r = runHelper({"--probe", "./--help"}, options);
    EXPECT_EQ(r.exitCode(), 0) << r.out.constData();
    ASSERT_EQ(r.lines().size(), 1);
    EXPECT_TRUE(r.out.startsWith("{\"")) << r.out.constData();
    EXPECT_FALSE(r.out.startsWith("{\"error\"")) << r.out.constData();
    const RunResult interactive = runHelper({"./--help"}, options);
    EXPECT_EQ(interactive.exitCode(), 0);
    EXPECT_EQ(interactive.out, r.out); // the same description line, then the end of input
}

TEST(AppVersionHelp, AnswerThatCannotBeWrittenEndsWithStatusOne)
{
    // Standard output closed, or a device that takes nothing: the answer is lost, as a reply would be, and the
    // run ends as every mode does then, with status 1 and nothing written anywhere else.
    for (const QString& question : {QStringLiteral("--version"), QStringLiteral("--help")}) {
        for (const QString& redirect : {QStringLiteral(">&-"), QStringLiteral(">/dev/full")}) {
            const RunResult r =
                runProgram("/bin/sh", {"-c", "exec \"$0\" \"$1\" " + redirect, brawhelperPath(), question});
            EXPECT_EQ(r.exitCode(), 1) << qPrintable(question + " " + redirect);
            EXPECT_TRUE(r.err.isEmpty()) << qPrintable(question + " " + redirect) << r.err.constData();
        }
    }
}
