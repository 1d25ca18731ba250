// The clip writer's output file: nothing under any name until it is complete, a new clip that never replaces a
// file made meanwhile, a replaced file's owner and mode, and a path holding a NUL.
#include "clip/filesink.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

using standin::FileSink;

namespace
{

// Each test gets its own temporary directory, removed with the fixture, so whatever entries()
// lists there was left by the test or by the sink it drives.
class ClipFileSink : public ::testing::Test
{
protected:
    QString path(const QString& name) const { return dir.filePath(name); }
    // Hidden and System are in the filter so that a temporary file with a leading dot, or one that
    // is not a regular file, would show up too.
    QStringList entries() const
    {
        return QDir(dir.path())
            .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    }
    void writeFile(const QString& name, const QByteArray& bytes) const
    {
        QFile file(path(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    // A file that cannot be opened reads as empty, so a missing file fails a comparison with
    // non-empty text.
    QByteArray contents(const QString& name) const
    {
        QFile file(path(name));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    QTemporaryDir dir;
};

TEST_F(ClipFileSink, NothingHasANameUntilTheWriteIsCommitted)
{
    FileSink sink(path("c.braw"), FileSink::Existing::Replace);
    QString error;
    ASSERT_TRUE(sink.create(&error)) << error.toStdString();
    ASSERT_TRUE(sink.append("0123456789", 10));
    // Overwrites bytes 2 and 3 of the ten already appended, turning 0123456789 into 01ab456789
    // without changing the length.
    ASSERT_TRUE(sink.patch(2, "ab", 2));
    EXPECT_TRUE(entries().isEmpty()) << entries().join(' ').toStdString();
    ASSERT_TRUE(sink.commit(&error)) << error.toStdString();
    EXPECT_EQ(entries(), QStringList{"c.braw"});
    EXPECT_EQ(contents("c.braw"), "01ab456789");
}

TEST_F(ClipFileSink, ANewClipNeverReplacesAFileMadeWhileItWasWritten)
{
    FileSink sink(path("c.braw"), FileSink::Existing::Refuse);
    QString error;
    ASSERT_TRUE(sink.create(&error)) << error.toStdString();
    ASSERT_TRUE(sink.append("the clip", 8));
    // The rival file appears after create() has succeeded, so commit() is the one step left that
    // can notice it.
    writeFile("c.braw", "another program's file");
    EXPECT_FALSE(sink.commit(&error));
    EXPECT_TRUE(error.startsWith("cannot write " + path("c.braw"))) << error.toStdString();
    EXPECT_EQ(contents("c.braw"), "another program's file");
    EXPECT_EQ(entries(), QStringList{"c.braw"});

    // With the name already taken at the start, Refuse fails in create(), before any data is given
    // to the sink.
    FileSink again(path("c.braw"), FileSink::Existing::Refuse);
    EXPECT_FALSE(again.create(&error));
    EXPECT_EQ(contents("c.braw"), "another program's file");
}

TEST_F(ClipFileSink, AReplacedFileKeepsItsModeAndWhereRootWritesItsOwner)
{
    writeFile("c.braw", "old");
    const QByteArray name = QFile::encodeName(path("c.braw"));
    // A new file made under the common umask 022 would get 0644, so finding 0604 at the end shows
    // that the mode was carried over.
    ASSERT_EQ(::chmod(name.constData(), 0604), 0);
    // Giving a file to another user needs root; for other users the owner checks below compare the
    // test's own user and group.
    if (::geteuid() == 0) {
        ASSERT_EQ(::chown(name.constData(), 65534, 65534), 0);
    }
    struct stat before;
    ASSERT_EQ(::stat(name.constData(), &before), 0);
    FileSink sink(path("c.braw"), FileSink::Existing::Replace);
    QString error;
    ASSERT_TRUE(sink.create(&error) && sink.append("new", 3) && sink.commit(&error)) << error.toStdString();
    struct stat after;
    ASSERT_EQ(::stat(name.constData(), &after), 0);
    EXPECT_EQ(contents("c.braw"), "new");
    // A different inode shows that a new file took over the name and the old one was not rewritten
    // in place.
    EXPECT_NE(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_mode & 07777, 0604u);
    EXPECT_EQ(after.st_uid, before.st_uid);
    EXPECT_EQ(after.st_gid, before.st_gid);
    EXPECT_EQ(entries(), QStringList{"c.braw"});
}

TEST_F(ClipFileSink, APathHoldingANulIsRefusedAndNothingIsWritten)
{
    // Cut at the NUL, the name would be "c", another program's file.
    writeFile("c", "another program's file");
    for (const FileSink::Existing existing : {FileSink::Existing::Replace, FileSink::Existing::Refuse}) {
        const QString destination = path("c") + QChar(u'\0') + ".braw";
        FileSink sink(destination, existing);
        QString error;
        EXPECT_FALSE(sink.create(&error));
        // The expected text holds the whole path, NUL included; QString compares by length and
        // does not stop there.
        EXPECT_EQ(error, "cannot write " + destination + ": Invalid argument");
        // A sink whose create() failed must keep refusing, so a caller that ignores the first
        // error still writes nothing.
        EXPECT_FALSE(sink.append("the clip", 8));
        EXPECT_FALSE(sink.commit(&error));
    }
    EXPECT_EQ(entries(), QStringList{"c"});
    EXPECT_EQ(contents("c"), "another program's file");
}

} // namespace
