// The interactive mode through real pipes: the first line, streamed pixel blocks, saves, bad commands, the end.
#include "tests/support/childprocess.h"
#include "tests/support/clips.h"
#include "tests/support/interactive.h"
#include "tests/support/programs.h"
#include "tests/support/replies.h"
#include "tests/support/trace.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <QJsonArray>
#include <QJsonDocument>
#include <QThread>

#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>
#include <vector>

namespace
{

// The reply to each input line that names no frame of the clip, whether the line is no JSON
// object, lacks a whole-number frame or gives one out of range.
const char kOutside[] = "BRAW frame outside source";
const char kCannotSave[] = "Cannot save frame";
// Frames are numbered 0 to 5, so 6 is the first number outside the clip. The expected sizes below
// follow from 512x256: a long side of 160 gives 160x80. Changing any of the three means changing
// the tables of cases too.
constexpr int kWidth = 512;
constexpr int kHeight = 256;
constexpr int kFrames = 6;

// The fixture shared by these tests. Most talk to a live session over pipes; the others run the
// helper to its end and look at its whole output, or drive the child process directly where an end
// of a pipe has to close early.
class CommandLoop : public ::testing::Test
{
protected:
    // 2:1 and a multiple of 8 on both sides, so every decode scale and every limit below gives whole sizes.
    void SetUp() override
    {
        // The gyroscope test counts 40 samples, so this argument and that number have to change
        // together.
        clip = makeClip(dir, {"--size", QString("%1x%2").arg(kWidth).arg(kHeight), "--frames", QString::number(kFrames),
                              "--gyro", "1000:40:3"});
    }

    // A frame reply with its block: the announced size matches the pixels that followed it.
    static void expectBlock(const StreamedFrame& got, int width, int height, const QString& what)
    {
        EXPECT_EQ(replyLineProblem(got.line), "") << qPrintable(what);
        // QJsonObject gives its keys sorted, so the list is alphabetical. Comparing the whole list
        // also rejects any extra key in the reply.
        EXPECT_EQ(got.reply.keys(), QStringList({"bytes", "height", "width"})) << got.line.constData();
        EXPECT_EQ(got.reply.value("width").toInt(), width) << qPrintable(what);
        EXPECT_EQ(got.reply.value("height").toInt(), height) << qPrintable(what);
        // A pixel takes 8 bytes, four channels of 16 bits: a 64x32 block is 64 * 32 * 8 = 16384
        // bytes.
        EXPECT_EQ(got.reply.value("bytes").toDouble(), double(width) * height * 8) << qPrintable(what);
        // Checked against our own arithmetic and not against the announced number, so a wrong
        // announcement and a wrong block each show by themselves.
        EXPECT_EQ(got.pixels.size(), qsizetype(width) * height * 8) << qPrintable(what);
    }

    static void expectError(Interactive& session, const QString& message, const QString& what)
    {
        // The session hands out lines without their line break while errorLine includes it, hence
        // the one added for the comparison.
        const QByteArray line = session.nextLine();
        EXPECT_EQ(line + "\n", errorLine(message)) << qPrintable(what);
    }

    // googletest builds a new fixture for each test, so the clip, traces and saved pictures of one
    // test are not seen by another.
    TestDir dir;
    QString clip;
};

} // namespace

TEST_F(CommandLoop, FirstLineEqualsTheProbeAndTheEndOfInputEndsTheRun)
{
    // Both runs get the same settings argument, because the description depends on it; with
    // different ones the lines could not be compared byte for byte.
    const RunResult probe = runHelper({"--probe", clip, "film"});
    ASSERT_EQ(probe.exitCode(), 0) << probe.out.constData();
    ASSERT_EQ(probe.lines().size(), 1);
    EXPECT_TRUE(probe.out.endsWith("}\n"));
    EXPECT_EQ(replyLineProblem(probe.lines().first()), "");

    Interactive session(clip, {"film"});
    EXPECT_EQ(session.firstLine, probe.lines().first());
    for (const char* key : {"frameMetadata", "rawControls", "gyro"})
        EXPECT_TRUE(session.description.contains(key)) << key;
    // The description only summarises the gyroscope. The samples themselves come with --gyro, as
    // the next test checks.
    EXPECT_FALSE(session.description.value("gyro").toObject().contains("samples"));
    // The interactive mode waits for commands.
    EXPECT_FALSE(session.process().outputEnded(300));
    const ChildExit ended = session.closeAndFinish();
    EXPECT_EQ(ended.exitCode, 0);
    // Taken after the child has ended, so anything printed after the description would be found
    // here.
    EXPECT_TRUE(session.process().takeBuffered().isEmpty());
}

TEST_F(CommandLoop, GyroscopeModeRepliesTheDescriptionWithEverySample)
{
    const RunResult probe = runHelper({"--probe", clip});
    const RunResult gyro = runHelper({"--gyro", clip});
    ASSERT_EQ(gyro.exitCode(), 0) << gyro.out.constData();
    ASSERT_EQ(gyro.lines().size(), 1);
    EXPECT_EQ(replyLineProblem(gyro.lines().first()), "");
    QJsonObject withSamples = parseReply(gyro.lines().first());
    QJsonObject summary = parseReply(probe.lines().first());
    EXPECT_EQ(withSamples.value("gyro").toObject().value("samples").toArray().size(), 40);
    // A copy of the nested object: removing the samples from it leaves withSamples as it was. What
    // remains has to equal the summary that the probe gives.
    QJsonObject gyroWithoutSamples = withSamples.value("gyro").toObject();
    gyroWithoutSamples.remove("samples");
    EXPECT_EQ(gyroWithoutSamples, summary.value("gyro").toObject());
    // The gyroscope part has been compared above. With it gone from both sides, everything else in
    // the two descriptions must be equal.
    withSamples.remove("gyro");
    summary.remove("gyro");
    EXPECT_EQ(withSamples, summary);
}

TEST_F(CommandLoop, StreamsBlocksOfTheAnnouncedSizeInCommandOrder)
{
    // The first seven rows ask for no usable limit and get the full size: none, zero, negative,
    // one above the largest 32-bit int, a fraction, a string, and a limit larger than the clip,
    // which never enlarges. The last three show real limits, with 5.0 accepted as frame 5, an
    // unknown key ignored and a carriage return before the line break tolerated.
    const struct {
        const char* command;
        int width;
        int height;
    } cases[] = {
        {"{\"frame\":0}", kWidth, kHeight},
        {"{\"frame\":1,\"maxSide\":0}", kWidth, kHeight},
        {"{\"frame\":2,\"maxSide\":-7}", kWidth, kHeight},
        {"{\"frame\":3,\"maxSide\":2147483648}", kWidth, kHeight},
        {"{\"frame\":3,\"maxSide\":100.5}", kWidth, kHeight},
        {"{\"frame\":4,\"maxSide\":\"100\"}", kWidth, kHeight},
        {"{\"frame\":5,\"maxSide\":100000}", kWidth, kHeight},
        {"{\"frame\":5,\"maxSide\":160}", 160, 80},
        {"{\"frame\":5.0,\"maxSide\":64,\"extra\":[1,2]}", 64, 32},
        {"{\"frame\":1,\"maxSide\":32}\r", 32, 16},
    };
    // All commands in one write: the replies still come one by one, in order, each block whole.
    QByteArray commands;
    for (const auto& c : cases)
        commands += QByteArray(c.command) + "\n";
    Interactive session(clip);
    session.send(commands);
    for (const auto& c : cases)
        expectBlock(session.receiveFrame(), c.width, c.height, c.command);
    // One reply per command: after the last block the pipe stays silent.
    EXPECT_FALSE(session.process().readLine(200).has_value());
    EXPECT_EQ(session.closeAndFinish().exitCode, 0);
}

TEST_F(CommandLoop, CommandsThatNameNoFrameOfTheClipAreAnsweredAndTheLoopGoesOn)
{
    // In order: blank lines, JSON that is no object, a cut-off object, a missing frame, a frame of
    // the wrong type or with a fraction, and numbers outside 0 to 5. The two long numbers are the
    // largest signed 64-bit value and the one after it, so a conversion that overflows must not
    // land on a real frame.
    const char* const lines[] = {
        "",
        "   ",
        "[1,2]",
        "17",
        "{\"frame\":1",
        "{\"maxSide\":64}",
        "{\"frame\":\"1\"}",
        "{\"frame\":1.5}",
        "{\"frame\":null}",
        "{\"frame\":-1}",
        "{\"frame\":6}",
        "{\"frame\":9223372036854775807}",
        "{\"frame\":9223372036854775808}",
        "{\"frame\":7,\"save\":\"never.png\"}",
    };
    Interactive session(clip);
    for (const char* line : lines) {
        session.send(QByteArray(line) + "\n");
        expectError(session, kOutside, line);
        // The last frame of the clip decodes right after.
        session.send("{\"frame\":5,\"maxSide\":40}\n");
        // This also proves that the bad line got exactly one reply: a second one would be read
        // here in place of the frame.
        expectBlock(session.receiveFrame(), 40, 20, line);
    }
    // The last row asked for this file. Its frame number is refused before the save is considered,
    // which is why it gets the frame message too.
    EXPECT_FALSE(QFile::exists("never.png"));
    EXPECT_EQ(session.closeAndFinish().exitCode, 0);
}

TEST_F(CommandLoop, SavesInTheFormatOfTheSuffix)
{
    // TIFF support depends on the installed Qt image plugins, so its two suffixes are tested only
    // where Qt can write them.
    const QList<QByteArray> writable = QImageWriter::supportedImageFormats();
    QStringList suffixes{"png", "PNG", "jpg", "ppm", "bmp"};
    if (writable.contains("tiff"))
        suffixes << "tiff"
                 << "tif";
    Interactive session(clip);
    for (const QString& suffix : suffixes) {
        const QString path = dir.path("frame 2." + suffix);
        // Built with QJsonDocument so that the path is escaped properly. The file name holds a
        // space on purpose, and the limit of 200 makes the picture 200x100.
        session.send(
            QJsonDocument(QJsonObject{{"frame", 2}, {"maxSide", 200}, {"save", path}}).toJson(QJsonDocument::Compact) +
            "\n");
        const QByteArray line = session.nextLine();
        EXPECT_EQ(line, "{\"saved\":true}") << qPrintable(suffix);
        const QImage saved(path);
        EXPECT_EQ(saved.size(), QSize(200, 100)) << qPrintable(suffix);
        // The file holds the format its suffix names, whatever the compression effort chosen for it.
        QImageReader byContent(path);
        // Otherwise the reader may go by the file's suffix, and the check below would only confirm
        // the name we chose ourselves.
        byContent.setDecideFormatFromContent(true);
        const QByteArray lower = suffix.toLower().toLatin1();
        // Qt calls the formats jpeg and tiff, whichever of their suffixes the file has; for the
        // others the lower-case suffix is the format's name.
        const QByteArray expected = lower == "jpg" ? "jpeg" : lower == "tif" ? "tiff" : lower;
        EXPECT_EQ(byContent.format(), expected) << qPrintable(suffix);
    }
    // A 16-bit PNG keeps every bit: it holds exactly the pixels the same command streams.
    const StreamedFrame streamed = session.frame(3);
    const QString png = dir.path("frame3.png");
    session.send(QJsonDocument(QJsonObject{{"frame", 3}, {"save", png}}).toJson(QJsonDocument::Compact) + "\n");
    EXPECT_EQ(session.nextLine(), "{\"saved\":true}");
    // Brings the loaded picture to the layout of the stream, 8 bytes per pixel. Such rows need no
    // padding, so the whole image is one run of 512 * 256 * 8 = 1048576 bytes.
    const QImage saved = QImage(png).convertToFormat(QImage::Format_RGBA64);
    // A picture that failed to load has size 0 and stops the test here, before its bytes are read.
    ASSERT_EQ(saved.sizeInBytes(), streamed.pixels.size());
    // A plain comparison inside EXPECT_TRUE keeps a megabyte of pixels out of the failure message.
    EXPECT_TRUE(QByteArray(reinterpret_cast<const char*>(saved.constBits()), saved.sizeInBytes()) == streamed.pixels);
    EXPECT_EQ(session.closeAndFinish().exitCode, 0);
}

TEST_F(CommandLoop, FailedSavesSayCannotSaveFrameAfterTheDecode)
{
    const QString trace = dir.path("trace.jsonl");
    Interactive session(clip, {}, {{"BRAW_STANDIN_TRACE", trace}});
    // The presence of the key makes the command a save: an empty string or a value that is no
    // string fails as a save and does not fall back to streaming pixels. The remaining rows are
    // paths with a missing folder, no suffix, an unknown suffix, and a directory.
    const QJsonValue cases[] = {
        "",
        5,
        QJsonValue::Null,
        true,
        dir.path("missing/frame.png"),
        dir.path("no-suffix"),
        dir.path("frame.unknownformat"),
        dir.root(),
    };
    for (const QJsonValue& save : cases) {
        // The trace grows over the whole session, so each row compares with the count just before
        // its command. One more read shows that the frame was decoded once although the save then
        // failed.
        const int readsBefore = callsNamed(readTrace(trace), "Clip.CreateJobReadFrame").size();
        session.send(QJsonDocument(QJsonObject{{"frame", 1}, {"save", save}}).toJson(QJsonDocument::Compact) + "\n");
        const QByteArray what = QJsonDocument(QJsonObject{{"save", save}}).toJson(QJsonDocument::Compact);
        expectError(session, kCannotSave, what);
        EXPECT_EQ(callsNamed(readTrace(trace), "Clip.CreateJobReadFrame").size(), readsBefore + 1) << what.data();
    }
    EXPECT_FALSE(QFile::exists(dir.path("missing")));
    EXPECT_EQ(session.closeAndFinish().exitCode, 0);
}

TEST_F(CommandLoop, QuitWithAnyValueEndsWithoutAReply)
{
    // The key alone decides, not its value, and it wins over a frame in the same command whichever
    // comes first.
    const char* const quits[] = {"{\"quit\":true}", "{\"quit\":false}", "{\"quit\":null}", "{\"quit\":0,\"frame\":1}",
                                 "{\"frame\":1,\"quit\":{}}\r"};
    // Every row's session quits at once and all share one bound, so that rows that fail report together
    // within it instead of each waiting out a bound of its own.
    std::vector<std::unique_ptr<Interactive>> sessions;
    // All sessions are started and sent their commands before any is waited for, so they run side
    // by side.
    for (const char* quit : quits) {
        sessions.push_back(std::make_unique<Interactive>(clip));
        // What follows the quit is never read.
        sessions.back()->send(QByteArray(quit) + "\n{\"frame\":1}\n");
    }
    const QDeadlineTimer bound(20000);
    for (size_t row = 0; row < sessions.size(); ++row) {
        ChildProcess& helper = sessions[row]->process();
        // The remaining time is 0 once the bound has passed, so later rows are then only looked
        // at, not waited for.
        const bool ended = helper.outputEnded(int(bound.remainingTime()));
        EXPECT_TRUE(ended) << quits[row];
        // If the frame command after the quit had been answered, its reply would be in this
        // buffer.
        EXPECT_TRUE(helper.takeBuffered().isEmpty()) << quits[row];
        // A helper whose output is still open has used up the bound already and gets no further
        // time to end.
        const ChildExit exit = helper.finish(ended ? int(bound.remainingTime()) : 0);
        EXPECT_EQ(exit.exitCode, 0) << quits[row];
        EXPECT_FALSE(exit.timedOut) << quits[row];
    }
}

TEST_F(CommandLoop, LongLinesAndALastLineWithoutLineBreak)
{
    Interactive session(clip);
    // The padding is 3 MiB and stands before the keys that matter, so the right answer needs the
    // whole line, far more than one pipe buffer holds, put together from many reads.
    const QByteArray padded = "{\"padding\":\"" + QByteArray(3 << 20, 'p') + "\",\"frame\":4,\"maxSide\":48}\n";
    session.send(padded);
    expectBlock(session.receiveFrame(), 48, 24, "long line");
    // No line break here: closing the input is what completes this command, and it still has to be
    // answered before the run ends.
    session.send("{\"frame\":0,\"maxSide\":16}");
    session.process().closeInput();
    expectBlock(session.receiveFrame(), 16, 8, "last line");
    EXPECT_EQ(session.process().finish().exitCode, 0);
    EXPECT_TRUE(session.process().takeBuffered().isEmpty());
}

TEST_F(CommandLoop, FailureBeforeTheLoopEndsTheRun)
{
    // The description's own decode fails: one error reply, status 1, commands never read.
    RunOptions options;
    // Makes the named SDK call fail with this code, which the error reply then has to show.
    options.env = {{"BRAW_STANDIN_FAULTS", R"({"Clip.CreateJobReadFrame":"0x80000008"})"}};
    options.input = "{\"frame\":0}\n";
    const RunResult r = runHelper({clip}, options);
    EXPECT_EQ(r.exitCode(), 1);
    // Compared with the entire output, so neither a description nor a reply to the waiting command
    // may appear.
    EXPECT_EQ(r.out, errorLine("Read frame (0x80000008)"));
}

TEST_F(CommandLoop, OutputPipeIsWidenedAndAFileTakesTheSameBytes)
{
    Interactive session(clip);
    const StreamedFrame piped = session.frame(2, 64);
    expectBlock(piped, 64, 32, "pipe");
    // The capacity belongs to the pipe and not to one of its ends, so our reading end shows what
    // the helper set: 1 MiB, where Linux normally gives 64 KiB.
    EXPECT_EQ(fcntl(session.process().outputFd(), F_GETPIPE_SZ), 1 << 20);
    EXPECT_EQ(session.closeAndFinish().exitCode, 0);

    // Standard output as a regular file: nothing is widened and the bytes are the same.
    const QString file = dir.path("out.bin");
    RunOptions options;
    options.input = "{\"frame\":2,\"maxSide\":64}\n";
    // The paths are passed as arguments and need no quoting in the script. The exec puts the
    // helper in the shell's place, so the exit code is its own.
    const RunResult r =
        runProgram("/bin/sh", {"-c", "exec \"$0\" \"$1\" > \"$2\"", brawhelperPath(), clip, file}, options);
    EXPECT_EQ(r.exitCode(), 0);
    QFile written(file);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    // The file holds the description line, the reply line and 16384 bytes of pixels, and nothing
    // after them.
    EXPECT_EQ(written.readAll(), session.firstLine + "\n" + piped.line + "\n" + piped.pixels);
}

TEST_F(CommandLoop, AReaderThatWentAwayEndsEveryModeWithStatusOne)
{
    // Standard output is a pipe whose reading end is already closed: the first reply fails, and the run ends
    // there with status 1 (not by SIGPIPE, and with nothing on standard error), whatever the mode.
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    ::close(fds[0]);
    // The descriptor's number goes into the script, and bash takes it with any number of digits,
    // which a plain sh need not. Our own copy of the writing end stays open until the loop is
    // over, as every case uses it.
    const QString script = "exec \"$0\" \"$@\" >&" + QString::number(fds[1]);
    const struct {
        const char* name;
        QStringList args;
    } cases[] = {
        {"interactive", {clip}},
        {"probe", {"--probe", clip}},
        {"gyroscope, samples streamed", {"--gyro", clip}},
        {"trim", {"--trim", clip, dir.path("cut.braw"), "0.1"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RunOptions options;
        options.input = "{\"frame\":1}\n{\"frame\":2}\n";
        const RunResult r = runProgram("/bin/bash", QStringList{"-c", script, brawhelperPath()} + c.args, options);
        EXPECT_EQ(r.exit.signal, 0);
        EXPECT_EQ(r.exitCode(), 1);
        EXPECT_TRUE(r.err.isEmpty()) << r.err.constData();
    }
    ::close(fds[1]);
}

TEST_F(CommandLoop, AReaderThatWentAwayMidSessionStopsTheDecoding)
{
    const QString trace = dir.path("reads.jsonl");
    ChildProcess helper(brawhelperPath(), {clip}, {{"BRAW_STANDIN_TRACE", trace}});
    // Reading the description first makes the reply to frame 1 the first write that finds no
    // reader.
    ASSERT_TRUE(helper.readLine().has_value());
    helper.closeOutput();
    // The helper may end before it has read them all: the write then fails, which changes nothing here.
    (void)helper.write("{\"frame\":1}\n{\"frame\":2}\n{\"frame\":3}\n", 10000);
    helper.closeInput();
    const ChildExit ended = helper.finish(30000);
    EXPECT_EQ(ended.signal, 0);
    EXPECT_EQ(ended.exitCode, 1);
    EXPECT_TRUE(helper.errorOutput().isEmpty()) << helper.errorOutput().constData();
    // Frame 0 for the description, frame 1 whose reply found no reader, and nothing after it.
    EXPECT_EQ(callsNamed(readTrace(trace), "Clip.CreateJobReadFrame").size(), 2);
    // The SDK objects are released on this way out too, not just after a normal end.
    EXPECT_TRUE(unreleasedObjects(readTrace(trace)).isEmpty());
}

TEST_F(CommandLoop, AnInputThatCannotBeReadEndsTheRunNormally)
{
    // Standard input that fails to read (a directory): the loop ends as at the end of input.
    const RunResult r = runProgram("/bin/bash", {"-c", "exec \"$0\" \"$1\" < /", brawhelperPath(), clip});
    // A failed read is no error for the caller: the description has been given, and the status is
    // that of a session that was closed.
    EXPECT_EQ(r.exitCode(), 0);
    ASSERT_EQ(r.lines().size(), 1);
    EXPECT_EQ(replyLineProblem(r.lines().first()), "");
    EXPECT_TRUE(parseReply(r.lines().first()).contains("rawControls"));
}

// Whether the process has the SDK library mapped, waiting at most timeoutMs: it is inside its clip's opening.
bool sdkLoadedWithin(pid_t pid, int timeoutMs)
{
    const QDeadlineTimer deadline(timeoutMs);
    do {
        QFile maps(QStringLiteral("/proc/%1/maps").arg(pid));
        // The kernel lists the path of every mapped library here. The file is opened anew on each
        // round, and one that cannot be opened counts as not loaded yet.
        if (maps.open(QIODevice::ReadOnly) && maps.readAll().contains("BlackmagicRawAPI"))
            return true;
        QThread::msleep(10);
    } while (!deadline.hasExpired());
    return false;
}

TEST_F(CommandLoop, ATerminationSignalEndsEveryModeByThatSignal)
{
    // The trace is a fifo nobody opens: the helper blocks at its first SDK call, inside the mode's own work, for
    // as long as the test wants. The interactive mode is also caught where it waits for a command.
    const QString fifo = dir.path("blocking.jsonl");
    ASSERT_EQ(::mkfifo(fifo.toLocal8Bit().constData(), 0600), 0);
    const struct {
        const char* name;
        QStringList args;
        bool atTheSdk;
    } modes[] = {
        {"interactive, waiting for a command", {clip}, false},
        {"interactive, opening", {clip}, true},
        {"probe", {"--probe", clip}, true},
        {"gyroscope", {"--gyro", clip}, true},
        {"trim", {"--trim", clip, dir.path("cut.braw"), "0.1"}, true},
    };
    for (const auto& mode : modes) {
        for (int signal : {SIGTERM, SIGINT, SIGHUP}) {
            SCOPED_TRACE(std::string(mode.name) + ", " + strsignal(signal));
            ChildEnv env;
            if (mode.atTheSdk)
                env.insert("BRAW_STANDIN_TRACE", fifo);
            ChildProcess helper(brawhelperPath(), mode.args, env);
            // The signal must not arrive before the helper has reached the state under test: the
            // SDK is mapped, or the description has been printed and the loop waits.
            if (mode.atTheSdk)
                ASSERT_TRUE(sdkLoadedWithin(helper.pid(), 10000));
            else
                ASSERT_TRUE(helper.readLine().has_value());
            ASSERT_EQ(::kill(helper.pid(), signal), 0);
            const ChildExit ended = helper.finish(10000);
            // The parent has to see a death by the signal itself, not an ordinary exit with some
            // status.
            EXPECT_EQ(ended.signal, signal);
            EXPECT_FALSE(ended.timedOut);
        }
    }
}

TEST_F(CommandLoop, DescriptionModesReadTheGyroscopeAndDecodeTheirSmallFrameInTheirOwnOrder)
{
    // On this 512-pixel-wide clip a long side of 256 decodes at half size, one of 128 at a quarter.
    const struct {
        QStringList args;
        bool gyroFirst;
        const char* scale;
    } cases[] = {
        {{"--probe", clip}, true, "half"},
        {{clip}, true, "half"},
        {{"--gyro", clip}, false, "qrtr"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(qPrintable(c.args.join(' ')));
        const QString trace = dir.path("order.jsonl");
        // The cases share one file name. Calls left from the previous case would spoil both the
        // order and the count of scales.
        QFile::remove(trace);
        RunOptions options;
        options.env = {{"BRAW_STANDIN_TRACE", trace}};
        const RunResult r = runHelper(c.args, options);
        ASSERT_EQ(r.exitCode(), 0) << r.out.constData();
        const QList<QJsonObject> calls = readTrace(trace);
        const QStringList names = callNames(calls);
        const qsizetype read = names.indexOf("Clip.CreateJobReadFrame");
        // Finds the first gyroscope call of any name; it stays -1 when there is none.
        qsizetype gyro = -1;
        for (qsizetype i = 0; i < names.size() && gyro < 0; ++i)
            if (names.at(i).startsWith("ClipGyroscopeMotion."))
                gyro = i;
        // Both calls must exist before their order means anything: a gyroscope index of -1 would
        // pass as earlier than the read.
        ASSERT_GE(read, 0);
        ASSERT_GE(gyro, 0);
        EXPECT_EQ(gyro < read, c.gyroFirst);
        const QList<QJsonObject> scales = callsNamed(calls, "Frame.SetResolutionScale");
        // A single scale call means that the description decoded just one small frame.
        ASSERT_EQ(scales.size(), 1);
        EXPECT_EQ(scales.first().value("args").toObject().value("scale").toString(), c.scale);
    }
}

TEST_F(CommandLoop, ACommandLineLargerThanMemoryEndsTheRunThroughTheErrorPath)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the sanitizers reserve more address space than the limit allows";
#else
    // An endless line under a 1 GiB address-space limit: the description, then the failure, status 1.
    const RunResult r =
        runProgram("/bin/bash", {"-c", "tr -d '\\n' < /dev/zero | { ulimit -v 1048576; exec \"$0\" \"$1\"; }",
                                 brawhelperPath(), clip});
    // A pipeline's status is that of its last command, here the helper. The limit is set inside
    // the braces, so tr runs without it.
    EXPECT_EQ(r.exitCode(), 1);
    ASSERT_EQ(r.lines().size(), 2) << r.out.left(200).constData();
    EXPECT_TRUE(parseReply(r.lines().first()).contains("rawControls"));
    EXPECT_EQ(r.lines().at(1) + "\n", errorLine("std::bad_alloc"));
#endif
}

TEST_F(CommandLoop, AMissingSettingsArgumentMeansExtendedInEveryDescriptionMode)
{
    for (const QStringList& args : {QStringList{"--probe", clip}, QStringList{"--gyro", clip}}) {
        const RunResult missing = runHelper(args);
        const RunResult extended = runHelper(args + QStringList{"extended"});
        ASSERT_EQ(missing.exitCode(), 0) << missing.out.constData();
        EXPECT_EQ(missing.out, extended.out) << qPrintable(args.join(' '));
        // Two equal outputs could both be wrong, so the gamma's name is checked as well.
        EXPECT_EQ(parseReply(missing.lines().first()).value("outputGamma").toString(),
                  "Blackmagic Design Extended Video");
    }
    // The interactive mode gives its description as the first line, so comparing two sessions
    // covers the third description mode.
    Interactive missing(clip);
    Interactive extended(clip, {"extended"});
    EXPECT_EQ(missing.firstLine, extended.firstLine);
    EXPECT_EQ(missing.closeAndFinish().exitCode, 0);
    EXPECT_EQ(extended.closeAndFinish().exitCode, 0);
}
