// The interactive-mode driver of the end-to-end tests.
#include "tests/support/interactive.h"

#include "tests/support/programs.h"
#include "tests/support/replies.h"

#include <QJsonDocument>

#include <stdexcept>

// Speaks the line protocol with the child: a command goes out as one JSON line, and the answer is
// a JSON line, followed by raw pixels if it announces them. Construction consumes the opening
// line, so later reads start at the first answer. Answers must be read completely and in order,
// because unread pixels would be taken for the next line.
Interactive::Interactive(const QString& clipPath, const QStringList& extraArgs, const ChildEnv& env,
                         const QString& program)
    : child_(std::make_unique<ChildProcess>(program.isEmpty() ? brawhelperPath() : program,
                                            QStringList{clipPath} + extraArgs, env))
{
    // Assigned here and not in the initialiser list, because both members are declared before
    // child_ and would be initialised while it is still empty.
    firstLine = nextLine();
    description = parseReply(firstLine);
}

void Interactive::send(const QByteArray& bytes)
{
    if (!child_->write(bytes))
        throw std::runtime_error("brawhelper does not take input");
}

QByteArray Interactive::nextLine(int timeoutMs)
{
    const auto line = child_->readLine(timeoutMs);
    if (!line)
        throw std::runtime_error(
            ("no reply line from brawhelper; standard error: " + child_->errorOutput()).toStdString());
    return *line;
}

QJsonObject Interactive::nextReply(int timeoutMs)
{
    return parseReply(nextLine(timeoutMs));
}

StreamedFrame Interactive::receiveFrame(int timeoutMs)
{
    StreamedFrame got;
    got.line = nextLine(timeoutMs);
    got.reply = parseReply(got.line);
    if (got.reply.contains("bytes")) {
        // A double holds large byte counts exactly, where toInt() would give 0 beyond 32 bits. The
        // bound applies to the line and the pixels separately.
        const auto pixels = child_->readExactly(qsizetype(got.reply.value("bytes").toDouble()), timeoutMs);
        if (!pixels)
            throw std::runtime_error("pixel block shorter than announced");
        got.pixels = *pixels;
    }
    return got;
}

StreamedFrame Interactive::frame(int64_t index, int32_t maxSide)
{
    const QJsonObject command{{"frame", qint64(index)}, {"maxSide", maxSide}};
    // The compact form has no line breaks, so the command stays on one line.
    send(QJsonDocument(command).toJson(QJsonDocument::Compact) + "\n");
    return receiveFrame();
}

ChildExit Interactive::closeAndFinish(int timeoutMs)
{
    // Closing comes first so that a child waiting for commands sees the end of input and does not
    // sit there until the bound kills it.
    child_->closeInput();
    return child_->finish(timeoutMs);
}
