// brawhelper in its interactive mode on one clip, driven through real pipes as the editor drives it.
#pragma once

#include "tests/support/childprocess.h"

#include <QByteArray>
#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>

struct StreamedFrame {
    QByteArray line;   // the reply line, without "\n"
    QJsonObject reply; // "bytes", "height", "width", or "error"
    QByteArray pixels; // exactly reply["bytes"] bytes; empty after an error reply
};

class Interactive
{
public:
    // Starts `program clipPath [extraArgs...]` and reads the first reply line (the clip description or an
    // error reply). Throws std::runtime_error when no line comes within the bound.
    explicit Interactive(const QString& clipPath, const QStringList& extraArgs = {}, const ChildEnv& env = {},
                         const QString& program = {});

    QByteArray firstLine;    // without "\n"
    QJsonObject description; // firstLine parsed

    // Writes bytes as they are (add the "\n" yourself).
    void send(const QByteArray& bytes);
    // The next reply line; throws std::runtime_error when none comes within the bound.
    QByteArray nextLine(int timeoutMs = 60000);
    QJsonObject nextReply(int timeoutMs = 60000);
    // Reads one reply and, when it announces "bytes", exactly that many pixel bytes.
    StreamedFrame receiveFrame(int timeoutMs = 120000);
    // Sends {"frame": index, "maxSide": maxSide} and receives the answer.
    StreamedFrame frame(int64_t index, int32_t maxSide = 0);
    // Closes standard input and waits for the end.
    ChildExit closeAndFinish(int timeoutMs = 60000);

    ChildProcess& process() { return *child_; }

private:
    std::unique_ptr<ChildProcess> child_;
};
