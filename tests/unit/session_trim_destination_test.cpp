// Session::trim's own checks of the destination, made before the SDK is asked for anything.
#include "session/session.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <stdexcept>

TEST(SessionTrimDestination, ANameHoldingANulIsRefusedAsAClipThatCannotBeWritten)
{
    QTemporaryDir dir;
    QFile taken(dir.filePath("x"));
    ASSERT_TRUE(taken.open(QIODevice::WriteOnly));
    taken.write("keep me");
    taken.close();
    // No clip is open: any call into the SDK would fail the test by a crash.
    Session session;
    session.frameCount = 24;
    session.frameRate = 24;
    const QChar nul(u'\0');
    for (const QString& destination : {dir.filePath("x") + nul + ".braw", dir.filePath("y") + nul + ".braw"}) {
        try {
            session.trim(destination, 1);
            ADD_FAILURE() << "trimmed";
        } catch (const std::runtime_error& failure) {
            EXPECT_STREQ(failure.what(), "BRAW trim (0x80000008)");
        }
    }
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList{"x"});
    ASSERT_TRUE(taken.open(QIODevice::ReadOnly));
    EXPECT_EQ(taken.readAll(), "keep me");
}
