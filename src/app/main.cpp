// Process entry: the application object, the run mode chosen by the first argument, and the single error path.
#include "allocator.h"
#include "reply.h"
#include "runmodes.h"
#include "session.h"

#include <QCoreApplication>

#include <cstdio>
#include <exception>
#include <optional>

int main(int argc, char** argv)
{
    tuneAllocatorForFrames();
    // Supplies the argument list and the executable's directory; its event loop is never run.
    QCoreApplication application(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    // Read by the error path, which must not write to standard output in encoder mode (ffmpeg's output is there).
    const bool encoderMode = firstArgument(arguments) == QLatin1String("--ffmpeg");
    std::optional<Session> session;
    try {
        return chooseRunMode(firstArgument(arguments)).run(arguments, session);
    } catch (const std::exception& failure) {
        session.reset();
        if (encoderMode) {
            std::fprintf(stderr, "%s\n", failure.what());
            std::fflush(stderr);
        } else {
            replyError(failure.what());
        }
        return 1;
    }
}
