// The version line and the usage text: one line with the compiled-in version, every run mode described.
#include "runmodes.h"
#include "usage.h"

#include <QRegularExpression>
#include <QStringList>

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>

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

TEST(Usage, EachCallHasItsSummaryInOneColumnWithTheSummarysFurtherLinesBelowIt)
{
    const QStringList lines = usageText().split('\n');
    ASSERT_EQ(lines.value(0), "Usage:");
    // The call list runs from the second line to the first empty one: a call two spaces in, then its summary;
    // a line that continues a summary holds only that.
    const QRegularExpression nonSpace("\\S");
    qsizetype column = -1, longestCall = 0;
    int calls = 0;
    for (qsizetype i = 1; i < lines.size() && !lines.at(i).isEmpty(); ++i) {
        const QString& line = lines.at(i);
        qsizetype callEnd = 0;
        if (line.startsWith(QLatin1String("  brawhelper"))) {
            callEnd = line.indexOf(QLatin1String("  "), 2);
            ASSERT_GT(callEnd, 0) << qPrintable(line);
            longestCall = std::max(longestCall, callEnd);
            ++calls;
        }
        const qsizetype summary = line.indexOf(nonSpace, callEnd);
        ASSERT_GT(summary, callEnd) << qPrintable(line);
        if (column < 0)
            column = summary;
        EXPECT_EQ(summary, column) << qPrintable(line);
    }
    EXPECT_EQ(calls, int(std::size(kRunModes)) + 2); // the run modes, --version and --help
    EXPECT_EQ(column, longestCall + 2);
}
