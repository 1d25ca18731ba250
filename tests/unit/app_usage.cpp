// The version line and the usage text: one line with the compiled-in version, every run mode described.
#include "app/runmodes.h"
#include "app/usage.h"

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

TEST(Usage, VersionTextIsTheLineThenCopyrightLicenceAndNoWarranty)
{
    const QStringList lines = versionText().split('\n');
    ASSERT_EQ(lines.size(), 6) << qPrintable(versionText()); // five lines and the empty rest after the last "\n"
    EXPECT_EQ(lines.at(0) + '\n', versionLine());
    EXPECT_EQ(lines.at(1), QStringLiteral("Copyright (C) " BRAW_COPYRIGHT));
    EXPECT_TRUE(lines.at(2).startsWith(QStringLiteral("License " BRAW_LICENSE ": Apache License, Version 2.0 <")))
        << qPrintable(lines.at(2));
    EXPECT_EQ(lines.at(3), "This is free software: you are free to change and redistribute it.");
    EXPECT_EQ(lines.at(4), "There is NO WARRANTY, to the extent permitted by law.");
    EXPECT_TRUE(lines.at(5).isEmpty());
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
    // The last line says where to report problems, and help2man makes its own section of a "Report bugs" line.
    const QString last = text.trimmed().split('\n').last();
    EXPECT_TRUE(last.startsWith(QLatin1String("Report bugs"))) << qPrintable(last);
    EXPECT_TRUE(last.contains(QLatin1String("README.md"))) << qPrintable(last);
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
