// The integrator's reference names every message the program can reply: the texts are taken from the code.
#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QSet>

#include <string>

namespace
{

// This file lives in tests/unit/ of the source tree.
QString sourceRoot()
{
    return QDir::cleanPath(QFileInfo(QString::fromUtf8(__FILE__)).absolutePath() + QStringLiteral("/../.."));
}

QString readText(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

struct Messages {
    QSet<QString> fixed;  // replied as they stand (or, for a prefix, with an option word after it)
    QSet<QString> labels; // SDK steps, replied as "label (0x........)"
};

void collect(const QString& code, const QRegularExpression& pattern, QSet<QString>* into)
{
    for (auto it = pattern.globalMatch(code); it.hasNext();)
        into->insert(it.next().captured(1));
}

// Every message literal of the program: what is thrown as it stands, what names a failure constant, and the
// step label of every result check.
Messages programMessages()
{
    static const QRegularExpression kThrown(QStringLiteral(R"re(runtime_error\(\s*"((?:[^"\\]|\\.)+)")re"));
    static const QRegularExpression kConstant(QStringLiteral(
        R"re((?:constexpr\s+char|const\s+char\s*\*\s*const)\s+k\w+(?:\[\])?\s*=\s*"((?:[^"\\]|\\.)+)")re"));
    static const QRegularExpression kLabel(
        QStringLiteral(R"re(\brequire(?:Object)?\s*\([^;]*?,\s*"((?:[^"\\]|\\.)+)"\s*\))re"));
    Messages messages;
    QDirIterator files(sourceRoot() + QStringLiteral("/src"), {QStringLiteral("*.cpp"), QStringLiteral("*.h")},
                       QDir::Files, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        const QString code = readText(files.next());
        collect(code, kThrown, &messages.fixed);
        collect(code, kConstant, &messages.fixed);
        collect(code, kLabel, &messages.labels);
    }
    return messages;
}

TEST(ProtocolReference, NamesEveryMessageTheProgramCanReply)
{
    const QString reference = readText(sourceRoot() + QStringLiteral("/docs/protocol.md"));
    ASSERT_FALSE(reference.isEmpty()) << "docs/protocol.md is missing";
    const Messages messages = programMessages();
    // The extraction itself must see the code: a pattern that matched nothing would pass any reference.
    ASSERT_TRUE(messages.fixed.contains(QStringLiteral("Invalid RAW settings")));
    ASSERT_TRUE(messages.fixed.contains(QStringLiteral("Expected BRAW path")));
    ASSERT_TRUE(messages.labels.contains(QStringLiteral("Open BRAW")));

    for (const QString& message : messages.fixed)
        EXPECT_TRUE(reference.contains(QLatin1Char('"') + message))
            << "docs/protocol.md does not name the message \"" << message.toStdString() << '"';
    for (const QString& label : messages.labels)
        EXPECT_TRUE(reference.contains(QLatin1Char('"') + label + QLatin1Char('"')))
            << "docs/protocol.md does not name the SDK step label \"" << label.toStdString() << '"';
}

} // namespace
