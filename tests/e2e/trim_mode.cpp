// The trim mode: the argument checks, the frame count from the stored rate, the SDK's trim job and its
// failures, and the written clip opened again.
#include "clips.h"
#include "programs.h"
#include "replies.h"
#include "trace.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>

#include <gtest/gtest.h>

namespace
{

const char kRefused[] = "Trim requires a new destination and 0 < seconds <= 4";

RunResult trim(const QString& source, const QString& destination, const QString& seconds, const ChildEnv& env = {})
{
    RunOptions options;
    options.env = env;
    return runHelper({"--trim", source, destination, seconds}, options);
}

QByteArray trimmedLine(const QString& destination)
{
    return QJsonDocument(QJsonObject{{"trimmed", destination}}).toJson(QJsonDocument::Compact) + "\n";
}

void expectRefused(const RunResult& r, const char* message, const QString& what)
{
    EXPECT_EQ(r.exitCode(), 1) << qPrintable(what);
    EXPECT_EQ(r.out.toStdString(), errorLine(message).toStdString()) << qPrintable(what);
    EXPECT_TRUE(r.err.isEmpty()) << qPrintable(what);
}

TEST(TrimMode, SecondsMustLieAboveZeroAndAtMostFour)
{
    TestDir dir;
    const QString clip = makeClip(dir, {"--size", "64x36", "--frames", "120", "--fps", "24"});
    const QString accepted = dir.path("four.braw");
    const RunResult r = trim(clip, accepted, "4");
    EXPECT_EQ(r.exitCode(), 0) << r.out.constData();
    EXPECT_EQ(r.out.toStdString(), trimmedLine(accepted).toStdString());
    EXPECT_EQ(clipInfo(accepted).value("frameCount").toInteger(), 96);

    const char* refused[] = {"4.0000001", "0", "-1", "nan", "NaN", "inf", "-inf", "1e400", "ten", ""};
    for (const char* seconds : refused) {
        const QString destination = dir.path(QStringLiteral("refused-%1.braw").arg(QString::fromLatin1(seconds)));
        expectRefused(trim(clip, destination, seconds), kRefused, seconds);
        EXPECT_FALSE(QFile::exists(destination)) << seconds;
    }
}

TEST(TrimMode, TheDestinationMustNotExist)
{
    TestDir dir;
    const QString clip = makeClip(dir, {"--size", "64x36", "--frames", "24"});
    QFile file(dir.path("taken.braw"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("keep me");
    file.close();
    ASSERT_TRUE(QDir().mkdir(dir.path("folder.braw")));
    for (const QString& destination : {dir.path("taken.braw"), dir.path("folder.braw"), clip})
        expectRefused(trim(clip, destination, "1"), kRefused, destination);
    QFile kept(dir.path("taken.braw"));
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), "keep me");
}

TEST(TrimMode, FramesFollowTheStoredRate)
{
    TestDir dir;
    const struct {
        const char* fps;
        const char* frames;
        const char* seconds;
        int64_t expected; // 0: "Empty trim"
    } cases[] = {
        {"24", "120", "1", 24},     {"24", "120", "0.04", 0}, {"24", "50", "4", 50},
        {"23.976", "120", "4", 95}, {"25", "120", "0.04", 1}, {"24", "1", "4", 1},
    };
    int n = 0;
    for (const auto& c : cases) {
        const QString what = QStringLiteral("%1 fps, %2 frames, %3 s").arg(c.fps, c.frames, c.seconds);
        const QString clip = makeClip(dir, {"--size", "64x36", "--frames", c.frames, "--fps", c.fps},
                                      QStringLiteral("source%1.braw").arg(n));
        const QString destination = dir.path(QStringLiteral("trimmed%1.braw").arg(n++));
        const RunResult r = trim(clip, destination, c.seconds);
        if (c.expected == 0) {
            expectRefused(r, "Empty trim", what);
            EXPECT_FALSE(QFile::exists(destination));
            continue;
        }
        EXPECT_EQ(r.out.toStdString(), trimmedLine(destination).toStdString()) << qPrintable(what);
        EXPECT_EQ(clipInfo(destination).value("frameCount").toInteger(), c.expected) << qPrintable(what);
    }
}

TEST(TrimMode, FailuresOfTheTrimJob)
{
    TestDir dir;
    const QString clip = makeClip(dir, {"--size", "64x36", "--frames", "24"});
    const struct {
        const char* faults;
        QString destination;
        const char* message;
    } cases[] = {
        {R"({"Clip.CreateJobTrim":"0x80000004"})", dir.path("a.braw"), "Create BRAW trim (0x80000004)"},
        {R"({"Job.Submit":"0x80000008"})", dir.path("b.braw"), "Submit BRAW trim (0x80000008)"},
        {R"({"Codec.FlushJobs":{"result":"0x80000005","times":1}})", dir.path("c.braw"),
         "Flush BRAW trim (0x80000005)"},
        {R"({"shapes":{"trimResult":"0x80000003"}})", dir.path("d.braw"), "BRAW trim (0x80000003)"},
        {R"({"shapes":{"trimResult":-2147483645}})", dir.path("f.braw"), "BRAW trim (0x80000003)"},
        // A code no 32-bit result can hold still fails the job rather than passing for success.
        {R"({"shapes":{"trimResult":1e300}})", dir.path("g.braw"), "BRAW trim (0x80000008)"},
        {R"({"shapes":{"trimResult":"0x1000000000"}})", dir.path("h.braw"), "BRAW trim (0x80000008)"},
        {"", dir.path("missing/folder/e.braw"), "BRAW trim (0x80000008)"},
        // A job that reports success without writing its clip has failed all the same.
        {R"({"shapes":{"trimResult":0}})", dir.path("i.braw"), "BRAW trim (0x80000008)"},
        {R"({"shapes":{"trimResult":1}})", dir.path("j.braw"), "BRAW trim (0x80000008)"},
    };
    for (const auto& c : cases) {
        const QString trace = dir.path("trace.jsonl");
        QFile::remove(trace);
        const RunResult r =
            trim(clip, c.destination, "1", {{"BRAW_STANDIN_FAULTS", c.faults}, {"BRAW_STANDIN_TRACE", trace}});
        expectRefused(r, c.message, c.faults);
        // Nothing is left at the destination, so the same trim can be tried again: not even the whole clip that
        // the job wrote before the flush failed.
        EXPECT_FALSE(QFile::exists(c.destination)) << c.faults;
        EXPECT_TRUE(unreleasedObjects(readTrace(trace)).isEmpty()) << c.faults;
    }
}

} // namespace
