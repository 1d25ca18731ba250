// The interactive command loop: one command per input line, one reply per command, in order.
#include "app/interactive/commandloop.h"

#include "app/interactive/command.h"
#include "app/interactive/frameoutput.h"
#include "app/interactive/linereader.h"
#include "app/output/outputpipe.h"
#include "app/output/reply.h"
#include "session/session.h"

#include <QByteArray>

#include <cstdio>
#include <exception>

namespace
{

void handle(Session& session, const Command& command)
{
    const QImage image = session.frame(command.frame, command.maxSide);
    if (command.save)
        saveFrame(image, command.savePath);
    else
        streamFrame(image);
}

} // namespace

void runCommandLoop(Session& session)
{
    widenOutputPipe();
    LineReader reader(stdin);
    QByteArray line;
    while (reader.next(&line)) {
        const Command command = parseCommand(line);
        if (command.quit)
            return;
        try {
            handle(session, command);
        } catch (const OutputLost&) {
            throw; // nobody reads the answers: no more decoding
        } catch (const std::exception& failure) {
            replyError(failure.what());
        }
    }
}
