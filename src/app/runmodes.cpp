// The trim, probe, gyroscope and interactive modes, and the hand-over to the encoder bridge.
#include "app/runmodes.h"

#include "app/interactive/commandloop.h"
#include "app/messages.h"
#include "app/output/gyroreply.h"
#include "app/output/reply.h"
#include "encoder/encoder.h"
#include "encoder/termination.h"
#include "platform/signalremoval.h"
#include "session/session.h"

#include <QJsonObject>

#include <stdexcept>

namespace
{

// Small decodes that complete the clip description with the frame-level facts of the first frame.
constexpr int32_t kDescriptionMaxSide = 256;
constexpr int32_t kGyroDescriptionMaxSide = 128;

// Opens the clip of the probe, gyroscope and interactive modes: arguments without the mode flag are
// program, clip path, optional settings string. Only a missing settings argument means "extended".
Session& openClip(const QStringList& arguments, bool dropFlag, std::optional<Session>& session)
{
    QStringList list = arguments;
    if (dropFlag)
        list.removeAt(1);
    if (list.size() < 2)
        throw std::runtime_error(kExpectedBrawPath);
    session.emplace();
    session->open(list.at(1), list.size() > 2 ? list.at(2) : QStringLiteral("extended"));
    return *session;
}

// Probe and interactive modes alike: the summary goes into the session's own description.
void replyDescription(Session& session)
{
    session.info.insert(QLatin1String("gyro"), session.gyro(false));
    session.frame(0, kDescriptionMaxSide);
    reply(session.info);
}

} // namespace

QString firstArgument(const QStringList& arguments)
{
    return arguments.size() > 1 ? arguments.at(1) : QString();
}

const RunMode& chooseRunMode(const QString& first)
{
    for (const RunMode& mode : kRunModes)
        if (mode.flag && first == QLatin1String(mode.flag))
            return mode;
    return kRunModes[std::size(kRunModes) - 1];
}

int runTrimMode(const QStringList& arguments, std::optional<Session>& session)
{
    if (arguments.size() != 5)
        throw std::runtime_error(kExpectedTrimArguments);
    session.emplace();
    session->open(arguments.at(2), QStringLiteral("camera"));
    session->trim(arguments.at(3), arguments.at(4).toDouble());
    reply(QJsonObject{{"trimmed", arguments.at(3)}});
    session.reset();
    return 0;
}

int runEncoderMode(const QStringList& arguments, std::optional<Session>& session)
{
    endRunOnTerminationSignals();
    session.emplace();
    EncoderPlan plan = planEncoder(arguments, *session);
    const int status = runEncoder(*session, plan);
    session.reset();
    return status;
}

int runProbeMode(const QStringList& arguments, std::optional<Session>& session)
{
    replyDescription(openClip(arguments, true, session));
    session.reset();
    return 0;
}

int runGyroMode(const QStringList& arguments, std::optional<Session>& session)
{
    Session& open = openClip(arguments, true, session);
    open.frame(0, kGyroDescriptionMaxSide);
    // Every sample is read and checked before any byte of the reply is written.
    const GyroReading gyro = readGyro(open, true);
    replyGyro(open.info, gyro);
    session.reset();
    return 0;
}

int runInteractiveMode(const QStringList& arguments, std::optional<Session>& session)
{
    // A save that replaces a file gives it a hidden name for a moment: a signal then ends the run without it.
    removeTemporaryFilesOnSignal();
    Session& open = openClip(arguments, false, session);
    replyDescription(open);
    runCommandLoop(open);
    session.reset();
    return 0;
}
