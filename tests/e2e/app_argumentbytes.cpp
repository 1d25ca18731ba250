// Arguments that are not valid UTF-8 are refused before anything starts; UTF-8 names reach files byte for byte.
#include "tests/support/clips.h"
#include "tests/support/programs.h"
#include "tests/support/replies.h"

#include <QFile>

#include <gtest/gtest.h>

#include <dirent.h>
#include <unistd.h>

#include <set>
#include <stdexcept>

namespace
{

// A shell that turns each argument into the bytes printf's %b writes for it: "\\0377" is the byte 0xff, which no
// QString argument of the harness can carry.
const char kBytesShell[] = R"sh(for a do shift; set -- "$@" "$(printf %b "$a")"; done; exec "$0" "$@")sh";

// text as an argument of printf's %b that writes it unchanged.
QString literal(const QString& text)
{
    QString escaped = text;
    return escaped.replace('\\', "\\\\");
}

RunResult runWithBytes(const QStringList& formats, const ChildEnv& env)
{
    RunOptions options;
    options.env = env;
    return runProgram("/bin/sh", QStringList{"-c", kBytesShell, brawhelperPath()} + formats, options);
}

// The names in a directory as the file system holds them, bytes and all.
std::set<QByteArray> rawNames(const QString& directory)
{
    std::set<QByteArray> names;
    if (DIR* dir = opendir(QFile::encodeName(directory).constData())) {
        while (const dirent* entry = readdir(dir))
            if (QByteArray(entry->d_name) != "." && QByteArray(entry->d_name) != "..")
                names.insert(QByteArray(entry->d_name));
        closedir(dir);
    }
    return names;
}

// The locales an editor may start the helper in: Qt 6 reads arguments as UTF-8 in all of them.
const ChildEnv kLocales[] = {
    {},
    {{"LC_ALL", "C"}, {"LANG", "C"}},
    {{"LC_ALL", "C.UTF-8"}},
};

struct Fixture {
    TestDir dir;
    QString clip = makeClip(dir, {"--size", "320x180", "--frames", "24", "--fps", "24"});
    QString root = literal(dir.root());
    QString trace = dir.path("trace.jsonl");

    // The same clip under a name that is not UTF-8, so that a refusal is not a missing file.
    QByteArray bytesName = QFile::encodeName(dir.root()) + "/\xff.braw";

    Fixture()
    {
        if (::link(QFile::encodeName(clip).constData(), bytesName.constData()) != 0)
            throw std::runtime_error("cannot link the clip under a byte name");
    }
    // QTemporaryDir removes by the names Qt decodes, which miss this one.
    ~Fixture() { ::unlink(bytesName.constData()); }
};

TEST(AppArgumentBytes, ArgumentsThatAreNotUtf8AreRefusedBeforeAnythingStarts)
{
    Fixture f;
    const QString clip = literal(f.clip);
    const QString bytesClip = f.root + "/\\0377.braw";
    const struct {
        QStringList formats;
        int position;
        bool encoder; // the message is on standard error, standard output stays empty
    } cases[] = {
        {{"--probe", bytesClip}, 2, false},
        {{"--gyro", bytesClip}, 2, false},
        {{bytesClip}, 1, false},
        {{"--probe", clip, "film\\0377"}, 3, false},
        {{bytesClip, "camera"}, 1, false},
        {{"--trim", bytesClip, f.root + "/out.braw", "1"}, 2, false},
        {{"--trim", clip, f.root + "/t\\0377.braw", "1"}, 3, false},
        {{"--trim", clip, f.root + "/out.braw", "1\\0377"}, 4, false},
        {{"--ffmpeg", "camera", "-y", "-i", clip, "-c:v", "ffv1", f.root + "/film\\0377.mkv"}, 8, true},
        {{"--ffmpeg", "camera", "-y", "-i", bytesClip, "-c:v", "ffv1", f.root + "/film.mkv"}, 5, true},
        {{"--ffmpeg", "camera", "-y", "-i", clip, "-metadata", "title=\\0377", f.root + "/film.mkv"}, 7, true},
    };
    const std::set<QByteArray> before = rawNames(f.dir.root());
    for (const ChildEnv& locale : kLocales) {
        for (const auto& c : cases) {
            SCOPED_TRACE(testing::Message() << c.formats.join(' ').toStdString() << " in "
                                            << locale.value("LC_ALL", "the test's locale").toStdString());
            ChildEnv env = locale;
            env.insert("BRAW_STANDIN_TRACE", f.trace);
            const RunResult r = runWithBytes(c.formats, env);
            const QString message = QStringLiteral("Argument %1 is not valid UTF-8").arg(c.position);
            EXPECT_EQ(r.exitCode(), 1);
            if (c.encoder) {
                EXPECT_TRUE(r.out.isEmpty()) << r.out.constData();
                EXPECT_EQ(r.err, message.toUtf8() + "\n");
            } else {
                EXPECT_EQ(r.out, errorLine(message));
                EXPECT_TRUE(r.err.isEmpty()) << r.err.constData();
            }
            // Nothing was opened, written or started: no SDK call, no file of any name.
            EXPECT_FALSE(QFile::exists(f.trace));
            EXPECT_EQ(rawNames(f.dir.root()), before);
        }
    }
}

TEST(AppArgumentBytes, Utf8NamesReachTheFileSystemByteForByteInEveryLocale)
{
    Fixture f;
    // Two bytes, four bytes, and U+FFFD itself, which is a character and not a sign of a lost byte.
    const QString name = QString::fromUtf8("\xc3\xa9t\xc3\xa9 \xf0\x9f\x8e\xac \xef\xbf\xbd");
    const QString namedClip = f.dir.path(name + ".braw");
    ASSERT_TRUE(QFile::copy(f.clip, namedClip));
    int run = 0;
    for (const ChildEnv& locale : kLocales) {
        SCOPED_TRACE(locale.value("LC_ALL", "the test's locale").toStdString());
        const QString tag = QString::number(++run);
        const QString trimmed = f.dir.path(name + " trimmed " + tag + ".braw");
        const QString film = f.dir.path(name + " film " + tag + ".mkv");

        const RunResult probe = runWithBytes({"--probe", literal(namedClip)}, locale);
        EXPECT_EQ(probe.exitCode(), 0) << probe.out.constData();
        EXPECT_EQ(parseReply(probe.out.trimmed()).value("width").toInt(), 320);

        const RunResult trim = runWithBytes({"--trim", literal(namedClip), literal(trimmed), "0.5"}, locale);
        EXPECT_EQ(trim.exitCode(), 0) << trim.out.constData();
        EXPECT_EQ(parseReply(trim.out.trimmed()).value("trimmed").toString(), trimmed);

        const RunResult encode = runWithBytes({"--ffmpeg", "camera", "-v", "error", "-y", "-i", literal(namedClip),
                                               "-frames:v", "2", "-c:v", "ffv1", literal(film)},
                                              locale);
        EXPECT_EQ(encode.exitCode(), 0) << encode.err.constData();

        const std::set<QByteArray> names = rawNames(f.dir.root());
        EXPECT_EQ(names.count((name + " trimmed " + tag + ".braw").toUtf8()), 1u);
        EXPECT_EQ(names.count((name + " film " + tag + ".mkv").toUtf8()), 1u);
    }
}

TEST(AppArgumentBytes, ArgumentsTheModeIgnoresAreNotLookedAt)
{
    Fixture f;
    const QString clip = literal(f.clip);
    const RunResult probe = runWithBytes({"--probe", clip, "camera", "\\0377"}, {});
    EXPECT_EQ(probe.exitCode(), 0) << probe.out.constData();
    EXPECT_EQ(parseReply(probe.out.trimmed()).value("width").toInt(), 320);
    // A first argument that is not UTF-8 is no flag: it is the interactive mode's clip path, and refused as one.
    EXPECT_EQ(runWithBytes({"--probe\\0377", clip}, {}).out, errorLine("Argument 1 is not valid UTF-8"));
}

} // namespace
