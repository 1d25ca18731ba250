// How the encoder's child process is set up before ffmpeg runs in it.
#pragma once

#include "encoder/lifelinewatcher.h"

#include <QProcess>

// A QProcess for the encoder that, when destroyed with its process still there, kills and reaps it quietly,
// and then stands down its lifeline watcher.
class EncoderProcess : public QProcess
{
public:
    EncoderProcess() = default;
    ~EncoderProcess() override;

    // QProcess::start, with the process's id known to the run's ending from the fork on (ChildBirth).
    void startEncoder(const QString& program, const QStringList& arguments);

    LifelineWatcher watcher; // started with the object, before the encoder, and gone after it

private:
    pid_t startedPid = 0; // the encoder's id from its start on, also once QProcess no longer gives it
};

// The child leads a new session, and so a process group of its own whose id is its process id, and its
// standard input pipe gets a larger capacity. It dies with this program, and so does its group: see
// encoderchild.cpp. ffmpeg's arguments and environment stay as they are.
void prepareEncoderChild(EncoderProcess& process);
