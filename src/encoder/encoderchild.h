// How the encoder's child process is set up before ffmpeg runs in it.
#pragma once

#include <QProcess>

// A pipe whose write end only this program holds (it is closed on exec), so that its read end sees the end of
// input exactly when the program has gone, whichever way it went, SIGKILL included.
class Lifeline
{
public:
    Lifeline();
    Lifeline(const Lifeline&) = delete;
    Lifeline& operator=(const Lifeline&) = delete;
    ~Lifeline();

    int readEnd = -1; // both -1 when no pipe could be made
    int writeEnd = -1;
};

// A QProcess for the encoder that, when destroyed with its process still there, kills and reaps it quietly.
class EncoderProcess : public QProcess
{
public:
    EncoderProcess() = default;
    ~EncoderProcess() override;

    Lifeline lifeline; // held for as long as the run may have an encoder
};

// The child leads a new session, and so a process group of its own whose id is its process id, and its
// standard input pipe gets a larger capacity. It dies with this program, and so does its group: see
// encoderchild.cpp. ffmpeg's arguments and environment stay as they are.
void prepareEncoderChild(EncoderProcess& process);
