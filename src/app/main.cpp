// Process entry: the application object, the run mode chosen by the first argument, and the single error path.
#include "app/argumentbytes.h"
#include "app/output/reply.h"
#include "app/process/allocator.h"
#include "app/process/librarymessages.h"
#include "app/runmodes.h"
#include "app/usage.h"
#include "platform/qtimagepool.h"
#include "session/session.h"

#include <QCoreApplication>

#include <csignal>
#include <cstdio>
#include <exception>
#include <optional>

int main(int argc, char** argv)
{
    tuneAllocatorForFrames();
    keepLibraryMessagesOffStandardError();
    keepQtImageWorkOnCaller();
    // Supplies the argument list and the executable's directory; its event loop is never run.
    QCoreApplication application(argc, argv);
    // Read by the error path, which must not write to standard output in encoder mode (ffmpeg's output is there).
    bool encoderMode = false;
    std::optional<Session> session;
    try {
        const QStringList arguments = QCoreApplication::arguments();
        encoderMode = firstArgument(arguments) == QLatin1String("--ffmpeg");
        // An editor that stopped reading makes our writes fail with EPIPE instead of ending the program where it
        // stands: the run then ends by the error path (OutputLost), the session released, status 1. In encoder
        // mode the disposition stays as it was, since ffmpeg would inherit the ignore and end differently.
        if (!encoderMode)
            std::signal(SIGPIPE, SIG_IGN);
        if (const std::optional<int> status = answerVersionOrHelp(firstArgument(arguments)))
            return *status;
        // Before the session, the encoder or anything else has a thread of its own.
        startQtImageThreads();
        requireArgumentsAsTyped(arguments, argc, argv);
        return chooseRunMode(firstArgument(arguments)).run(arguments, session);
    } catch (const std::exception& failure) {
        session.reset();
        // The encoder, if one was started, has ended with the session's mode: a reader of standard error that
        // went away now fails the line below instead of turning status 1 into an end by a signal.
        std::signal(SIGPIPE, SIG_IGN);
        if (encoderMode) {
            std::fprintf(stderr, "%s\n", failure.what());
            std::fflush(stderr);
        } else {
            replyFinalError(failure.what());
        }
        return 1;
    }
}
