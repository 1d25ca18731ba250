// The version line and the usage text: one line with the compiled-in version, every run mode described.
#include "runmodes.h"
#include "usage.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

TEST(Usage, VersionLineNamesTheProgramItsVersionAndTheQtItRunsOn)
{
    const QString line = versionLine();
    EXPECT_EQ(line, QStringLiteral("brawhelper " BRAW_VERSION " (Qt %1)\n").arg(qVersion()));
    EXPECT_TRUE(QRegularExpression("^brawhelper \\d+\\.\\d+\\.\\d+ \\(Qt 6\\.\\d+\\.\\d+\\)\n$").match(line).hasMatch())
        << qPrintable(line);
}

TEST(Usage, TextDescribesEveryRunModeAndTheTwoQuestions)
{
    const QString text = usageText();
    for (const RunMode& mode : kRunModes) {
        if (mode.flag) {
            EXPECT_TRUE(text.contains(QStringLiteral("brawhelper %1 ").arg(mode.flag))) << mode.flag;
        }
    }
    for (const char* usage : {"brawhelper CLIP [SETTINGS]", "brawhelper --version", "brawhelper --help"})
        EXPECT_TRUE(text.contains(QLatin1String(usage))) << usage;
    EXPECT_TRUE(text.endsWith('\n'));
}
