// A child process whose standard output is read through a pipe: ffmpeg decoding frames for the clip tool.
#pragma once

#include <QString>
#include <QStringList>

#include <sys/types.h>

#include <cstddef>

namespace standin
{

// Starts program with arguments (no shell; standard input /dev/null, standard error shared with ours) and
// reads its standard output. The destructor ends a child that is still running (SIGTERM, then SIGKILL
// after a bounded wait) and reaps it, so no child outlives its reader.
class ChildReader
{
public:
    ChildReader() = default;
    ~ChildReader();
    ChildReader(const ChildReader&) = delete;
    ChildReader& operator=(const ChildReader&) = delete;

    bool start(const QString& program, const QStringList& arguments, QString* error);

    // Reads exactly size bytes; false at the end of the output (*got tells how many came) or on an error.
    bool readExactly(void* buffer, size_t size, size_t* got);

    // Waits for the child to end and gives its exit status (-1 when a signal ended it).
    int finish();

    // Asks a running child to end (SIGTERM) without closing the pipe, so that a thread blocked reading it
    // sees the end of the output; the destructor still reaps it.
    void interrupt();

    // Raises the pipe's capacity towards bytes (the kernel may give less); a larger pipe lets the child run
    // further ahead of the reader.
    void growPipe(int bytes);

private:
    void stop();

    pid_t pid_ = -1;
    int fd_ = -1;
};

} // namespace standin
