// The interactive command loop: one command per input line, one reply per command, in order.
#include "commandloop.h"

#include "command.h"
#include "frameoutput.h"
#include "outputpipe.h"
#include "reply.h"
#include "session.h"

#include <QByteArray>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <memory>
#include <sys/types.h>

namespace
{

// One buffer for every line of the run; getline grows it to the longest line seen.
class LineReader
{
public:
    ~LineReader() { std::free(buffer_); }
    // The next line without its "\n"; false at the end of input or on a read error.
    bool next(QByteArray* line)
    {
        const ssize_t n = getline(&buffer_, &capacity_, stdin);
        if (n < 0)
            return false;
        const qsizetype length = (n > 0 && buffer_[n - 1] == '\n') ? n - 1 : n;
        *line = QByteArray::fromRawData(buffer_, length);
        return true;
    }

private:
    char* buffer_ = nullptr;
    size_t capacity_ = 0;
};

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
    LineReader reader;
    QByteArray line;
    while (reader.next(&line)) {
        const Command command = parseCommand(line);
        if (command.quit)
            return;
        try {
            handle(session, command);
        } catch (const std::exception& failure) {
            replyError(failure.what());
        }
    }
}
