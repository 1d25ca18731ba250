// Saves in the formats of Qt's extra image format plugins: where those plugins are not installed, a TIFF or
// WebP save is refused as an unknown suffix is, and writes nothing, while Qt's own formats still save.
#include "tests/support/clips.h"
#include "tests/support/programs.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

TEST(SavePlugins, WithoutTheImageFormatPluginsTiffAndWebpAreRefusedAndPngStillSaves)
{
    TestDir dir;
    const QString clip = makeClip(dir, {"--size", "64x36", "--frames", "2"});
    // Qt takes its plugin folder from a qt.conf beside the program: an empty one is a machine without them.
    const InstallationCopy copy = copyInstallation(dir.path("tree"));
    ASSERT_TRUE(QDir().mkpath(dir.path("no-plugins")));
    QFile conf(copy.binDir + "/qt.conf");
    ASSERT_TRUE(conf.open(QIODevice::WriteOnly));
    conf.write("[Paths]\nPlugins=" + QFile::encodeName(dir.path("no-plugins")) + "\n");
    conf.close();

    const QList<std::pair<QString, QByteArray>> saves{
        {"png", "{\"saved\":true}"},
        {"tiff", "{\"error\":\"Cannot save frame\"}"},
        {"tif", "{\"error\":\"Cannot save frame\"}"},
        {"webp", "{\"error\":\"Cannot save frame\"}"},
    };
    for (const auto& [suffix, answer] : saves) {
        const QString picture = dir.path("frame." + suffix);
        RunOptions options;
        options.input = "{\"frame\":0,\"save\":\"" + picture.toUtf8() + "\"}\n";
        const RunResult r = runProgram(copy.brawhelper, {clip, "film"}, options);
        EXPECT_EQ(r.exitCode(), 0) << qPrintable(suffix);
        ASSERT_EQ(r.lines().size(), 2) << qPrintable(suffix) << r.out.constData();
        EXPECT_EQ(r.lines().at(1), answer) << qPrintable(suffix);
        EXPECT_EQ(QFile::exists(picture), suffix == "png") << qPrintable(suffix);
    }
    EXPECT_EQ(QDir(dir.root()).entryList({"frame.*"}, QDir::Files | QDir::Hidden), QStringList{"frame.png"});
}

TEST(SavePlugins, WithThePluginsTiffAndWebpSave)
{
    TestDir dir;
    const QString clip = makeClip(dir, {"--size", "64x36", "--frames", "2"});
    for (const QString& suffix : {QStringLiteral("tiff"), QStringLiteral("webp")}) {
        const QString picture = dir.path("frame." + suffix);
        RunOptions options;
        options.input = "{\"frame\":0,\"save\":\"" + picture.toUtf8() + "\"}\n";
        const RunResult r = runHelper({clip, "film"}, options);
        ASSERT_EQ(r.lines().size(), 2) << qPrintable(suffix) << r.out.constData();
        EXPECT_EQ(r.lines().at(1), "{\"saved\":true}") << qPrintable(suffix);
        EXPECT_TRUE(QFile::exists(picture)) << qPrintable(suffix);
    }
}
