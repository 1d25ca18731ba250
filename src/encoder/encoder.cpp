// The encoder process: runs the ffmpeg beside the program and streams the decoded frames into it.
#include "encoder/encoder.h"

#include "encoder/childjob.h"
#include "encoder/encoderchild.h"
#include "encoder/encodermessages.h"
#include "encoder/termination.h"
#include "session/session.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QDeadlineTimer>

#include <stdexcept>

namespace
{

constexpr int kStartMs = 3000;
constexpr int kWriteWaitMs = 20000;
constexpr int kFinishMs = 30000;

bool running(const QProcess& encoder)
{
    return encoder.state() != QProcess::NotRunning;
}

// Waits until the frame has gone into the pipe. False when ffmpeg takes no more input: it has ended, or it
// has closed its end of the pipe (a write then fails with a broken pipe), which is ffmpeg ending its input
// by itself, not a stall.
bool drain(QProcess& encoder)
{
    while (encoder.bytesToWrite() > 0 && running(encoder)) {
        const qint64 before = encoder.bytesToWrite();
        encoder.waitForBytesWritten(kWriteWaitMs);
        if (!running(encoder) || encoder.error() == QProcess::WriteError)
            return false;
        if (encoder.bytesToWrite() == before)
            throw std::runtime_error(encodermessages::kStalled);
    }
    return running(encoder);
}

// The clip frame sent at position k of the stream: passes over the clip, each from the first frame.
int64_t clipFrameAt(const EncoderPlan& plan, int64_t k)
{
    return plan.firstFrame + (plan.passFrames > 0 ? k % plan.passFrames : k);
}

// One frame in flight at a time. `sending` is where the frame lives while the process's write buffer views
// its pixels (no copy is made); the caller keeps it until the process object is gone.
// The first frame is moved out of the plan, so that it is let go once sent like every later one.
void streamFrames(QProcess& encoder, Session& session, EncoderPlan& plan, QImage& sending)
{
    for (int64_t k = 0; k < plan.frameLimit; ++k) {
        if (!running(encoder) || interruptRequested())
            return;
        sending = k == 0 ? std::move(plan.firstImage) : session.frame(clipFrameAt(plan, k), plan.maxSide);
        const QByteArray pixels =
            QByteArray::fromRawData(reinterpret_cast<const char*>(sending.constBits()), sending.sizeInBytes());
        if (encoder.write(pixels) != pixels.size())
            throw std::runtime_error(encodermessages::kPipeFailed);
        if (!drain(encoder))
            return;
        sending = QImage();
    }
}

// A waitForFinished that returns early (an error while flushing, or a process already gone) is not a
// time-out: only the deadline is.
bool waitForEnd(QProcess& encoder, int ms)
{
    const QDeadlineTimer deadline(ms);
    while (running(encoder) && !deadline.hasExpired())
        encoder.waitForFinished(int(deadline.remainingTime()));
    return !running(encoder);
}

int finish(QProcess& encoder)
{
    if (!waitForEnd(encoder, kFinishMs)) {
        encoder.kill();
        waitForEnd(encoder, kFinishMs);
        throw std::runtime_error(encodermessages::kTimeout);
    }
    return encoder.exitStatus() == QProcess::NormalExit ? encoder.exitCode() : 1;
}

} // namespace

int runEncoder(Session& session, EncoderPlan& plan)
{
    FilmOnInterrupt interrupt; // Ctrl-C ends the stream here, and the run ends by it once all else has gone
    QImage sending;            // outlives the process object, whose write buffer may still view its pixels
    EncoderProcess encoder;
    ChildJob job; // goes before the process object: the group is killed, then ffmpeg is reaped
    prepareEncoderChild(encoder);
    encoder.setProcessChannelMode(QProcess::ForwardedChannels);
    // Only the ffmpeg beside the program, never one found on the search path; no shell in between.
    encoder.startEncoder(QCoreApplication::applicationDirPath() + QStringLiteral("/ffmpeg"), plan.encoderArgs);
    if (!encoder.waitForStarted(kStartMs))
        throw std::runtime_error(encodermessages::kCannotStart);
    if (!job.attach(encoder.processId()))
        throw std::runtime_error(encodermessages::kCannotAttach);

    streamFrames(encoder, session, plan, sending);
    encoder.closeWriteChannel();
    return finish(encoder);
}
