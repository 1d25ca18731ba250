// Saved frames are whole files or nothing: write errors, destinations that are no regular file, links as the
// kernel follows them, names with a NUL, signals while a file is renamed into place, and standard error that
// stays empty throughout.
#include "tests/support/clips.h"
#include "tests/support/kernelsettings.h"
#include "tests/support/programs.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageWriter>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStandardPaths>
#include <QThread>

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstring>
#include <ostream>
#include <random>

#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{

const QByteArray kSaved = "{\"saved\":true}";
const QByteArray kCannotSave = "{\"error\":\"Cannot save frame\"}";
// Larger than any picture of the test's frames, so that a save over it that kept its old length would show.
const QByteArray kOldContents = QByteArray("the file as it was before\n").repeated(160 * 1024);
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
        EXPECT_TRUE(contents("existing." + format) == kOldContents) << format.toStdString();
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

// A file's state as a save leaves it: which file stands at the name, whose it is, and whether it is the old one.
struct FileState {
    bool exists = false;
    ino_t inode = 0;
    uid_t owner = 0;
    gid_t group = 0;
    int mode = 0;
    nlink_t links = 0;
    bool operator==(const FileState& o) const
    {
        return exists == o.exists && owner == o.owner && group == o.group && mode == o.mode && links == o.links;
    }
};

FileState stateOf(const QString& path)
{
    struct stat st;
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return {};
    return {true, st.st_ino, st.st_uid, st.st_gid, int(st.st_mode & 07777), st.st_nlink};
}

void PrintTo(const FileState& s, std::ostream* os)
{
    if (!s.exists) {
        *os << "no file";
        return;
    }
    *os << "owner " << s.owner << ":" << s.group << ", mode 0" << std::oct << s.mode << std::dec << ", " << s.links
        << " link(s)";
}

constexpr uid_t kRoot = 0;
constexpr uid_t kNobody = 65534; // and group nogroup, the same number on Debian

// The setup of one save by a user who is not root: the folder, the file there before (if any), and a second
// hard link to it. peer is the Qt save that does the same job: a QSaveFile that may write in place, or, where
// that refuses what an editor's own save does, QImage::save.
struct UnprivilegedSave {
    const char* what;
    uid_t folderOwner;
    mode_t folderMode;
    bool fileExists;
    uid_t fileOwner;
    gid_t fileGroup;
    mode_t fileMode;
    bool hardLink;
    const char* peer;
    bool saved;
    bool inPlace; // the old file written over, rather than replaced by a new one
};

const UnprivilegedSave kUnprivilegedSaves[] = {
    {"a read-only file of one's own", kNobody, 0755, true, kNobody, kNobody, 0444, false, "savefile", false, false},
    {"a writable file in a folder one may not write", kRoot, 0755, true, kNobody, kNobody, 0644, false, "savefile",
     true, true},
    {"another's file one may write through its group", kNobody, 0755, true, kRoot, kNobody, 0664, false, "savefile",
     true, false},
    {"another's writable file in a sticky folder", kRoot, 01777, true, kRoot, kRoot, 0666, false, "image", true, true},
    {"a new file in a folder one may not write", kRoot, 0755, false, 0, 0, 0, false, "savefile", false, false},
    {"a new file in one's own folder", kNobody, 0755, false, 0, 0, 0, false, "savefile", true, false},
    // Replaced as a whole, so the other name keeps the old picture.
    {"a file with a second hard link", kNobody, 0755, true, kNobody, kNobody, 0640, true, "savefile", true, false},
};

const QStringList kAsNobody{"--reuid=65534", "--regid=65534", "--clear-groups"};

void prepare(const QString& folder, const UnprivilegedSave& c)
{
    ASSERT_TRUE(QDir().mkdir(folder));
    const QByteArray file = QFile::encodeName(folder + "/f.png");
    if (c.fileExists) {
        QFile old(folder + "/f.png");
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write(kOldContents);
        old.close();
        ASSERT_EQ(::chown(file.constData(), c.fileOwner, c.fileGroup), 0);
        ASSERT_EQ(::chmod(file.constData(), c.fileMode), 0);
        if (c.hardLink) {
            ASSERT_EQ(::link(file.constData(), QFile::encodeName(folder + "/other.png").constData()), 0);
        }
    }
    ASSERT_EQ(::chown(QFile::encodeName(folder).constData(), c.folderOwner, c.folderOwner), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), c.folderMode), 0);
}

QStringList folderEntries(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

TEST_F(FrameSaves, WithoutWritePermissionSavesDoWhatQtsOwnSaveDoes)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to run the program as another user";
    ASSERT_EQ(::chmod(QFile::encodeName(dir.root()).constData(), 0755), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(clip).constData(), 0644), 0);
    const QString setpriv = QStandardPaths::findExecutable("setpriv");
    if (setpriv.isEmpty())
        GTEST_SKIP() << "no setpriv to run the program as another user";
    const RunResult probe = runProgram(setpriv, kAsNobody + QStringList{brawhelperPath(), "--version"});
    if (probe.exitCode() != 0)
        GTEST_SKIP() << "cannot run the program as nobody: " << probe.err.constData();

    QByteArray commands;
    for (size_t i = 0; i < std::size(kUnprivilegedSaves); ++i) {
        const UnprivilegedSave& c = kUnprivilegedSaves[i];
        prepare(dir.path(QStringLiteral("ours%1").arg(i)), c);
        prepare(dir.path(QStringLiteral("peer%1").arg(i)), c);
        commands += QStringLiteral("{\"frame\":0,\"save\":\"%1/f.png\"}\n")
                        .arg(dir.path(QStringLiteral("ours%1").arg(i)))
                        .toUtf8();
    }
    std::vector<FileState> before;
    for (size_t i = 0; i < std::size(kUnprivilegedSaves); ++i)
        before.push_back(stateOf(dir.path(QStringLiteral("ours%1/f.png").arg(i))));
    RunOptions options;
    options.input = commands;
    const RunResult ours = runProgram(setpriv, kAsNobody + QStringList{brawhelperPath(), clip}, options);
    ASSERT_EQ(ours.exitCode(), 0) << ours.err.constData();
    const QList<QByteArray> replies = ours.lines().mid(1);
    ASSERT_EQ(replies.size(), qsizetype(std::size(kUnprivilegedSaves))) << ours.out.constData();

    const auto newFile = std::find_if(std::begin(kUnprivilegedSaves), std::end(kUnprivilegedSaves),
                                      [](const UnprivilegedSave& c) { return c.saved && !c.fileExists; });
    ASSERT_NE(newFile, std::end(kUnprivilegedSaves));
    const QString newSave = QStringLiteral("ours%1/f.png").arg(newFile - std::begin(kUnprivilegedSaves));
    for (size_t i = 0; i < std::size(kUnprivilegedSaves); ++i) {
        const UnprivilegedSave& c = kUnprivilegedSaves[i];
        SCOPED_TRACE(c.what);
        const QString mine = dir.path(QStringLiteral("ours%1").arg(i)),
                      theirs = dir.path(QStringLiteral("peer%1").arg(i));
        const FileState peerBefore = stateOf(theirs + "/f.png");
        const RunResult peer =
            runProgram(setpriv, kAsNobody + QStringList{buildDir() + "/tests/qt_save_peer", c.peer, theirs + "/f.png"});
        EXPECT_EQ(replies[qsizetype(i)], c.saved ? kSaved : kCannotSave);
        EXPECT_EQ(peer.exitCode(), c.saved ? 0 : 1) << c.peer << " disagrees";
        const FileState after = stateOf(mine + "/f.png"), peerAfter = stateOf(theirs + "/f.png");
        EXPECT_EQ(after, peerAfter);
        EXPECT_EQ(after.exists && before[i].exists && after.inode == before[i].inode,
                  c.fileExists && (c.inPlace || !c.saved));
        EXPECT_EQ(peerAfter.exists && peerBefore.exists && peerAfter.inode == peerBefore.inode,
                  c.fileExists && (c.inPlace || !c.saved));
        EXPECT_EQ(folderEntries(mine), folderEntries(theirs)); // nothing else made, nothing left behind
        if (c.saved) {
            // A save over the old file is the file a new one gets, byte for byte: nothing of the old tail stays.
            const QByteArray saved = contents(QStringLiteral("ours%1/f.png").arg(i)), made = contents(newSave);
            EXPECT_TRUE(saved == made) << saved.size() << " bytes where a new file has " << made.size();
            EXPECT_EQ(QImage(mine + "/f.png").size(), QSize(640, 360));
        } else if (c.fileExists) {
            EXPECT_TRUE(contents(QStringLiteral("ours%1/f.png").arg(i)) == kOldContents);
        }
        if (c.hardLink) {
            EXPECT_TRUE(contents(QStringLiteral("ours%1/other.png").arg(i)) == kOldContents);
        }
    }
}

TEST_F(FrameSaves, AReplacedFileKeepsItsOwnerAndModeWhereTheCallerMayGiveThem)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "only root may give a file to another owner";
    writeOld("theirs.png");
    const QByteArray name = QFile::encodeName(dir.path("theirs.png"));
    ASSERT_EQ(::chown(name.constData(), kNobody, kNobody), 0);
    ASSERT_EQ(::chmod(name.constData(), 02640), 0); // set-group-ID as well, which a change of owner would clear
    const FileState before = stateOf(dir.path("theirs.png"));
    EXPECT_EQ(save({"theirs.png"}, 0), QList<QByteArray>{kSaved});
    const FileState after = stateOf(dir.path("theirs.png"));
    EXPECT_EQ(after, before);
    EXPECT_NE(after.inode, before.inode);
    EXPECT_EQ(QImage(dir.path("theirs.png")).size(), QSize(640, 360));
}

TEST_F(FrameSaves, ALinkIsFollowedOnlyWhereTheKernelFollowsItForTheCaller)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to plant a link as another user";
    if (!kernelProtectsLinks())
        GTEST_SKIP() << kLinksUnprotected;
    // A folder like /tmp, where another user planted links to root's files, beside links of root's own.
    ASSERT_TRUE(QDir(dir.root()).mkdir("public"));
    ASSERT_EQ(::chmod(QFile::encodeName(dir.path("public")).constData(), 01777), 0);
    writeOld("victim.png");
    const struct {
        const char* link;
        const char* to;
        uid_t owner;
        bool saved;
    } cases[] = {
        {"public/planted.png", "victim.png", kNobody, false},
        {"public/planted-new.png", "made.png", kNobody, false},
        {"public/own.png", "own.png", kRoot, true},
    };
    QStringList paths;
    for (const auto& c : cases) {
        ASSERT_TRUE(QFile::link(dir.path(c.to), dir.path(c.link)));
        ASSERT_EQ(::lchown(QFile::encodeName(dir.path(c.link)).constData(), c.owner, c.owner), 0);
        paths << c.link;
    }
    const QList<QByteArray> replies = save(paths, 0);
    ASSERT_EQ(replies.size(), qsizetype(std::size(cases)));
    for (size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(replies[qsizetype(i)], cases[i].saved ? kSaved : kCannotSave) << cases[i].link;
    EXPECT_TRUE(contents("victim.png") == kOldContents);
    EXPECT_FALSE(QFileInfo::exists(dir.path("made.png")));
    EXPECT_EQ(QImage(dir.path("own.png")).size(), QSize(640, 360));
}

// The disposition a program gets from a parent that never changed it, for the test's life: a signal the test
// runner ignores or holds back would otherwise be ignored or held back by the program as well.
class DefaultSignal
{
public:
    explicit DefaultSignal(int signal) : signal_(signal)
    {
        struct sigaction byDefault {
        };
        byDefault.sa_handler = SIG_DFL;
        ::sigaction(signal, &byDefault, &previous_);
        sigset_t only;
        sigemptyset(&only);
        sigaddset(&only, signal);
        ::pthread_sigmask(SIG_UNBLOCK, &only, &mask_);
    }
    ~DefaultSignal()
    {
        ::sigaction(signal_, &previous_, nullptr);
        ::pthread_sigmask(SIG_SETMASK, &mask_, nullptr);
    }
    DefaultSignal(const DefaultSignal&) = delete;
    DefaultSignal& operator=(const DefaultSignal&) = delete;

private:
    int signal_;
    struct sigaction previous_ {
    };
    sigset_t mask_;
};

TEST_F(FrameSaves, ASignalWhileTheNewFileIsRenamedIntoPlaceLeavesNoHiddenFile)
{
    writeOld("old.png");
    const QStringList standing{"clip.braw", "old.png"};
    for (int signal : {SIGTERM, SIGINT, SIGHUP, SIGKILL}) {
        SCOPED_TRACE(::strsignal(signal));
        const DefaultSignal byDefault(signal);
        RunOptions options;
        options.input = R"({"frame":0,"save":"old.png"})"
                        "\n";
        options.workDir = dir.root();
        // The signal comes from the program's own thread as it renames the complete file over the old one. Loaded
        // before the sanitizers' run time in a sanitized build, which would otherwise refuse to start.
        options.env = {{"LD_PRELOAD", buildDir() + "/tests/libraise_at_rename.so"},
                       {"BRAW_TEST_RAISE_AT_RENAME", QString::number(signal)},
                       {"ASAN_OPTIONS", qEnvironmentVariable("ASAN_OPTIONS") + ":verify_asan_link_order=0"}};
        const RunResult r = runHelper({clip}, options);
        EXPECT_EQ(r.exit.signal, signal) << r.out.constData() << r.err.constData();
        EXPECT_TRUE(contents("old.png") == kOldContents);
        QStringList left = entries();
        for (const QString& name : standing)
            left.removeOne(name);
        if (signal != SIGKILL) {
            EXPECT_TRUE(left.isEmpty()) << left.join(' ').toStdString();
            continue;
        }
        // Nothing can catch SIGKILL: the complete picture stays under its hidden name, which shows that the
        // signals above came at that very moment.
        ASSERT_EQ(left.size(), 1) << left.join(' ').toStdString();
        EXPECT_TRUE(left[0].startsWith(".old.png.")) << left[0].toStdString();
        EXPECT_EQ(QImage(dir.path(left[0]), "png").size(), QSize(640, 360));
        QFile::remove(dir.path(left[0]));
    }
}

TEST_F(FrameSaves, APathHoldingANulIsRefusedAndNothingIsWritten)
{
    // Cut at the NUL, each would name another file than the one asked for: "x" is there, "y" is not.
    writeOld("x");
    const QStringList before = entries();
    RunOptions options;
    options.input = R"({"frame":0,"save":"x\u0000.png"})"
                    "\n"
                    R"({"frame":0,"save":"y\u0000.png"})"
                    "\n"
                    R"({"frame":0,"save":"\u0000.png"})"
                    "\n"
                    R"({"frame":0,"save":"z.png\u0000"})"
                    "\n";
    options.workDir = dir.root();
    const RunResult r = runHelper({clip}, options);
    EXPECT_EQ(r.exitCode(), 0);
    EXPECT_TRUE(r.err.isEmpty()) << r.err.constData();
    EXPECT_EQ(r.lines().mid(1), QList<QByteArray>(4, kCannotSave));
    EXPECT_EQ(entries(), before);
    EXPECT_TRUE(contents("x") == kOldContents);
}

// Runs the interactive mode on commands in the test directory and ends it with signal after delayMs, or lets it
// run to its end when signal is 0; returns how long it ran.
qint64 runUntilKilled(const QString& clip, const QString& folder, const QByteArray& commands, int signal, int delayMs)
{
    QElapsedTimer ran;
    ran.start();
    ChildProcess child(brawhelperPath(), {clip}, {}, folder);
    EXPECT_TRUE(child.write(commands));
    child.closeInput();
    if (signal != 0) {
        QThread::usleep(ulong(delayMs) * 1000);
        ::kill(child.pid(), signal);
    }
    const ChildExit end = child.finish(60000);
    EXPECT_FALSE(end.timedOut);
    return ran.elapsed();
}

TEST_F(FrameSaves, AKillAtAnyMomentLeavesNoTemporaryFile)
{
    // Large files quick to encode, so that much of the run goes into writing them.
    const QString large = makeClip(dir, {"--size", "1920x1080", "--frames", "1"}, "large.braw");
    QStringList names;
    QByteArray commands;
    for (int i = 0; i < 6; ++i) {
        names << QStringLiteral("k%1.%2").arg(i).arg(i % 2 ? "bmp" : "tif");
        commands +=
            QJsonDocument(QJsonObject{{"frame", 0}, {"save", names.last()}}).toJson(QJsonDocument::Compact) + "\n";
    }
    // The kills are spread over the time the whole run takes here.
    const qint64 span = runUntilKilled(large, dir.root(), commands, 0, 0);
    const QStringList clips{"clip.braw", "large.braw"};
    QStringList all = clips + names;
    all.sort();
    ASSERT_EQ(entries(), all);
    std::mt19937 random(7);
    const int kills[] = {SIGTERM, SIGINT, SIGHUP, SIGKILL};
    for (int round = 0; round < 24; ++round) {
        for (const QString& entry : entries()) {
            if (!clips.contains(entry))
                QFile::remove(dir.path(entry));
        }
        const int delay = std::uniform_int_distribution<int>(0, int(span))(random);
        runUntilKilled(large, dir.root(), commands, kills[round % 4], delay);
        // Every file there is one of the saves, complete: none is partial, hidden or temporary.
        for (const QString& entry : entries()) {
            if (!clips.contains(entry)) {
                EXPECT_TRUE(names.contains(entry) && QImage(dir.path(entry)).size() == QSize(1920, 1080))
                    << entry.toStdString() << " after signal " << kills[round % 4] << " at " << delay << " ms";
            }
        }
    }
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
