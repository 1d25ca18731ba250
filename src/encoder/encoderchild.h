// How the encoder's child process is set up before ffmpeg runs in it.
#pragma once

#include <QProcess>

// A QProcess for the encoder that, when destroyed with its process still there, kills and reaps it quietly.
class EncoderProcess : public QProcess
{
public:
    EncoderProcess() = default;
    ~EncoderProcess() override;
};

// The child leads a new session, and so a process group of its own whose id is its process id, and its
// standard input pipe gets a larger capacity. ffmpeg's arguments and environment stay as they are.
void prepareEncoderChild(QProcess& process);
