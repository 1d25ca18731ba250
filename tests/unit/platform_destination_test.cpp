// Where a write to a path lands: free names, files, folders and others, links followed by the kernel to their
// end, relative link texts, and the paths that name no file at all.
#include "platform/destination.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <string>

#include <sys/stat.h>

namespace
{

class PlatformDestination : public ::testing::Test
{
protected:
    PlatformDestination()
    {
        // The folder as the kernel names it: the temporary folder may itself be reached through a link.
        real = QDir(dir.path()).canonicalPath().toStdString();
        QDir(dir.path()).mkpath("real/sub");
        QFile file(dir.filePath("real/file"));
        file.open(QIODevice::WriteOnly);
        ::mkfifo(QFile::encodeName(dir.filePath("real/fifo")).constData(), 0600);
        const std::pair<const char*, const char*> links[] = {
            {"to-file", "real/file"},   {"to-link", "to-file"},      {"to-folder", "real"},
            {"real/sub/up", "../file"}, {"dangling", "to-dangling"}, {"to-dangling", "real/sub/new"},
            {"loop-a", "loop-b"},       {"loop-b", "loop-a"},        {"to-nowhere", "no/such/new"},
            {"to-fifo", "real/fifo"},
        };
        for (const auto& [name, target] : links)
            QFile::link(target, dir.filePath(name));
        QFile::link(dir.filePath("real/sub"), dir.filePath("absolute"));
    }

    std::string path(const char* name) const { return dir.filePath(name).toStdString(); }

    QTemporaryDir dir;
    std::string real;
};

TEST_F(PlatformDestination, FindsTheFileTheKernelReachesAndNamesItByItsRealPath)
{
    const struct {
        const char* path;
        Destination::Kind kind;
        const char* folder; // under the test's folder
        const char* name;
    } cases[] = {
        {"real/file", Destination::Kind::File, "/real", "file"},
        {"real/sub/../file", Destination::Kind::File, "/real", "file"},
        {"real/new", Destination::Kind::Free, "/real", "new"},
        {"real", Destination::Kind::Folder, "", "real"},
        {"real/fifo", Destination::Kind::Other, "/real", "fifo"},
        {"to-file", Destination::Kind::File, "/real", "file"},
        {"to-link", Destination::Kind::File, "/real", "file"},
        {"to-fifo", Destination::Kind::Other, "/real", "fifo"},
        {"to-folder/new", Destination::Kind::Free, "/real", "new"},
        {"to-folder/sub/up", Destination::Kind::File, "/real", "file"}, // a link's text is read from its own folder
        {"dangling", Destination::Kind::Free, "/real/sub", "new"},      // two links that lead to a free name
        {"absolute/new", Destination::Kind::Free, "/real/sub", "new"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        Destination found;
        ASSERT_TRUE(findDestination(path(c.path), &found)) << std::strerror(errno);
        EXPECT_EQ(found.kind, c.kind);
        EXPECT_EQ(found.folder, real + c.folder);
        EXPECT_EQ(found.name, c.name);
        EXPECT_EQ(found.path(), real + c.folder + "/" + c.name);
    }
}

TEST_F(PlatformDestination, APathThatNamesNoFileIsRefusedWithTheReason)
{
    const struct {
        std::string path;
        int error;
    } cases[] = {
        {"", EINVAL},
        {path("real/x") + std::string(1, '\0') + ".png", EINVAL},
        {path("real/file") + std::string(1, '\0'), EINVAL},
        {path("real/new/"), EISDIR},
        {path("real/file/x"), ENOTDIR},
        {path("missing/new"), ENOENT},
        {path("to-nowhere"), ENOENT},
        {path("loop-a"), ELOOP},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        Destination found;
        errno = 0;
        EXPECT_FALSE(findDestination(c.path, &found));
        EXPECT_EQ(errno, c.error) << std::strerror(errno);
    }
}

} // namespace
