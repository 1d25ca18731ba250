// Saved frames are whole files or nothing: write errors, destinations that are no regular file, links, and
// standard error that stays empty throughout.
#include "clips.h"
#include "programs.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageWriter>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace
{

const QByteArray kSaved = "{\"saved\":true}";
const QByteArray kCannotSave = "{\"error\":\"Cannot save frame\"}";
const QByteArray kOldContents = "the file as it was before";
constexpr mode_t kOldMode = 0640;

class FrameSaves : public ::testing::Test
{
protected:
    FrameSaves()
    {
        formats = QStringList{"png", "jpg", "bmp"};
        const QList<QByteArray> writable = QImageWriter::supportedImageFormats();
        for (const char* optional : {"tiff", "webp"})
            if (writable.contains(optional))
                formats << optional;
    }

    // The interactive mode in dir with one save of frame 0 per path, under a limit on the size of any file it
    // writes (0: none; SIGXFSZ ignored, so that a write beyond it fails with EFBIG). Returns the replies; standard
    // error must stay empty.
    QList<QByteArray> save(const QStringList& paths, int fileSizeLimit, RunResult* run = nullptr)
    {
        QByteArray commands;
        for (const QString& path : paths)
            commands += QJsonDocument(QJsonObject{{"frame", 0}, {"save", path}}).toJson(QJsonDocument::Compact) + "\n";
        RunOptions options;
        options.input = commands;
        options.workDir = dir.root();
        // Qt then reports every image plugin it loads: messages that must not reach standard error either.
        options.env.insert("QT_DEBUG_PLUGINS", "1");
        const QString limit = fileSizeLimit > 0 ? QStringLiteral("prlimit --fsize=%1 ").arg(fileSizeLimit) : "";
        const RunResult result = runProgram(
            "/bin/sh", {"-c", "trap '' XFSZ; exec " + limit + "\"$0\" \"$@\"", brawhelperPath(), clip}, options);
        if (run)
            *run = result;
        EXPECT_EQ(result.exitCode(), 0);
        EXPECT_TRUE(result.err.isEmpty()) << result.err.constData();
        QList<QByteArray> replies = result.lines();
        EXPECT_EQ(replies.size(), paths.size() + 1) << result.out.left(2000).constData();
        if (!replies.isEmpty())
            replies.removeFirst(); // the clip description
        return replies;
    }

    // Every entry of the test directory, hidden ones too.
    QStringList entries() const
    {
        return QDir(dir.root())
            .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    }

    void writeOld(const QString& name)
    {
        QFile file(dir.path(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(kOldContents);
        file.close();
        ASSERT_EQ(::chmod(QFile::encodeName(file.fileName()).constData(), kOldMode), 0);
    }

    // The permission bits, -1 when there is no such file.
    int modeOf(const QString& name) const
    {
        struct stat st;
        return ::stat(QFile::encodeName(dir.path(name)).constData(), &st) == 0 ? int(st.st_mode & 07777) : -1;
    }

    QByteArray contents(const QString& name) const
    {
        QFile file(dir.path(name));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    TestDir dir;
    // 640x360 frames: every format's file is larger than the limit below.
    QString clip = makeClip(dir, {"--size", "640x360", "--frames", "1"}, "clip.braw");
    QStringList formats;
};

TEST_F(FrameSaves, AWriteErrorInAnyFormatLeavesNothingBehind)
{
    QStringList paths;
    for (const QString& format : formats) {
        paths << "new." + format << "existing." + format;
        writeOld("existing." + format);
    }
    const QStringList before = entries();
    const QList<QByteArray> replies = save(paths, 4096);
    for (qsizetype i = 0; i < replies.size(); ++i)
        EXPECT_EQ(replies[i], kCannotSave) << paths[i].toStdString();
    EXPECT_EQ(entries(), before); // no partial file, no empty file, no temporary file
    for (const QString& format : formats)
        EXPECT_EQ(contents("existing." + format), kOldContents) << format.toStdString();
}

TEST_F(FrameSaves, AWholeFileReplacesTheOldOneAndKeepsItsPermissions)
{
    QStringList paths;
    for (const QString& format : formats) {
        paths << "new." + format << "existing." + format;
        writeOld("existing." + format);
    }
    paths << QString(251, QLatin1Char('n')) + ".png"; // as long as a name in a folder may be
    const QList<QByteArray> replies = save(paths, 0);
    for (qsizetype i = 0; i < replies.size(); ++i)
        EXPECT_EQ(replies[i], kSaved) << paths[i].toStdString();
    for (const QString& path : paths)
        EXPECT_EQ(QImage(dir.path(path)).size(), QSize(640, 360)) << path.toStdString();
    for (const QString& format : formats)
        EXPECT_EQ(modeOf("existing." + format), int(kOldMode)) << format.toStdString();
    QStringList expected = paths + QStringList{"clip.braw"};
    expected.sort();
    EXPECT_EQ(entries(), expected); // nothing hidden stays behind
}

TEST_F(FrameSaves, DestinationsThatAreNoRegularFileAreRefusedAndLeftAsTheyAre)
{
    QStringList paths{"", "folder.png", "loop.png", "fifo.png", "missing/frame.png"};
    ASSERT_TRUE(QDir(dir.root()).mkdir("folder.png"));
    ASSERT_TRUE(QFile::link("loop2.png", dir.path("loop.png")));
    ASSERT_TRUE(QFile::link("loop.png", dir.path("loop2.png")));
    ASSERT_EQ(::mkfifo(QFile::encodeName(dir.path("fifo.png")).constData(), 0600), 0);
    // Written through, a link to /dev/full fails every write; written beside and renamed, it would be replaced.
    for (const QString& format : formats) {
        paths << "full." + format;
        ASSERT_TRUE(QFile::link("/dev/full", dir.path("full." + format)));
    }
    const QStringList before = entries();
    const QList<QByteArray> replies = save(paths, 0);
    for (qsizetype i = 0; i < replies.size(); ++i)
        EXPECT_EQ(replies[i], kCannotSave) << paths[i].toStdString();
    EXPECT_EQ(entries(), before);
    EXPECT_TRUE(QFileInfo(dir.path("folder.png")).isDir());
    EXPECT_TRUE(QDir(dir.path("folder.png")).isEmpty());
    struct stat fifo;
    ASSERT_EQ(::stat(QFile::encodeName(dir.path("fifo.png")).constData(), &fifo), 0);
    EXPECT_TRUE(S_ISFIFO(fifo.st_mode));
    for (const QString& format : formats)
        EXPECT_EQ(QFileInfo(dir.path("full." + format)).symLinkTarget(), "/dev/full") << format.toStdString();
    struct stat full;
    ASSERT_EQ(::stat("/dev/full", &full), 0);
    EXPECT_TRUE(S_ISCHR(full.st_mode));
}

TEST_F(FrameSaves, ALinkStaysAndTheFileItNamesIsWritten)
{
    ASSERT_TRUE(QDir(dir.root()).mkdir("real"));
    writeOld("real/target.png");
    ASSERT_TRUE(QFile::link("real/target.png", dir.path("link.png")));
    ASSERT_TRUE(QFile::link("real/made.png", dir.path("dangling.png")));
    const QList<QByteArray> replies = save({"link.png", "dangling.png"}, 0);
    EXPECT_EQ(replies, (QList<QByteArray>{kSaved, kSaved}));
    EXPECT_EQ(QFileInfo(dir.path("link.png")).symLinkTarget(), dir.path("real/target.png"));
    EXPECT_EQ(QFileInfo(dir.path("dangling.png")).symLinkTarget(), dir.path("real/made.png"));
    EXPECT_EQ(QImage(dir.path("real/target.png")).size(), QSize(640, 360));
    EXPECT_EQ(QImage(dir.path("real/made.png")).size(), QSize(640, 360));
    EXPECT_EQ(QDir(dir.path("real")).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name),
              (QStringList{"made.png", "target.png"}));
}

TEST_F(FrameSaves, ANameIsWrittenAsItsUtf8OrRefused)
{
    // Escapes as an editor may send them: a pair of surrogates is one character, a lone one has no UTF-8 form
    // and would otherwise be saved as U+FFFD, under another name.
    RunOptions options;
    options.input = R"({"frame":0,"save":"a\ud800b.png"})"
                    "\n"
                    R"({"frame":0,"save":"\u00e9t\u00e9 \ud83c\udfac.png"})"
                    "\n"
                    R"({"frame":0,"save":"\ufffd.png"})"
                    "\n";
    options.workDir = dir.root();
    const RunResult r = runHelper({clip}, options);
    EXPECT_EQ(r.exitCode(), 0);
    const QList<QByteArray> replies = r.lines().mid(1);
    EXPECT_EQ(replies, (QList<QByteArray>{kCannotSave, kSaved, kSaved}));
    QStringList expected{"clip.braw", QString::fromUtf8("\xc3\xa9t\xc3\xa9 \xf0\x9f\x8e\xac.png"),
                         QString::fromUtf8("\xef\xbf\xbd.png")};
    expected.sort();
    EXPECT_EQ(entries(), expected);
}

} // namespace
