// The floor of the encoder bridge's order of work, without the bridge: for each frame of a range, the
// stand-in's own decode at the scale the bridge chooses for maxSide, then the frame's bytes written to standard
// output, all of them, before the next decode starts. At most one frame is ever held for writing, as in the
// bridge; there is no QProcess, no session frame loop and no scaling.
//   serial_feeder [--copy] CLIP FIRST COUNT MAXSIDE
// FIRST and COUNT give the frames (FIRST, FIRST + 1, ...); MAXSIDE is the bridge's long-side limit, 0 for full
// size. A frame the bridge would scale further than the decode scale takes it is refused: this program writes
// frames as the decode leaves them.
// With --copy, the decode's image callback copies the SDK's buffer into a frame of this program's own, reused
// from frame to frame as the session reuses its spare (the SDK's buffer and the copy coexist for a moment, as
// they do in the session), with the opacity test the session does in the same pass, and the frame is written
// from the copy once the decode has returned: the deep copy and the one-frame order the bridge keeps. Without
// it, the frame is written straight from the SDK's buffer inside the callback.
// It opens the clip in camera mode under TALVERO_BRAW_CPU_THREADS as the helper does, with the helper's
// allocator settings, and raises its standard output to the helper's 1 MiB when that is a pipe.
#include "app/output/outputpipe.h"
#include "app/process/allocator.h"
#include "bench/support/plaindecoder.h"

#include <QCoreApplication>
#include <QImage>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <stdexcept>
#include <string>
#include <unistd.h>

namespace
{

struct Range {
    QString clip;
    bool copy = false;
    int64_t first = 0;
    int64_t count = 0;
    int32_t maxSide = 0;
};

bool parse(int argc, char** argv, Range* range)
{
    int at = 1;
    if (at < argc && std::strcmp(argv[at], "--copy") == 0) {
        range->copy = true;
        ++at;
    }
    if (argc - at != 4)
        return false;
    char* end = nullptr;
    range->clip = QString::fromLocal8Bit(argv[at]);
    range->first = std::strtoll(argv[at + 1], &end, 10);
    const bool firstOk = *end == '\0' && range->first >= 0;
    range->count = std::strtoll(argv[at + 2], &end, 10);
    const bool countOk = *end == '\0' && range->count >= 0;
    range->maxSide = int32_t(std::strtol(argv[at + 3], &end, 10));
    return firstOk && countOk && *end == '\0';
}

void writeAll(const void* bytes, size_t size)
{
    const auto* at = static_cast<const char*>(bytes);
    while (size > 0) {
        const ssize_t n = ::write(STDOUT_FILENO, at, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            throw std::runtime_error(std::string("write failed: ") + std::strerror(errno));
        at += n;
        size -= size_t(n);
    }
}

size_t frameBytes(QSize size)
{
    return size_t(size.width()) * size_t(size.height()) * 8;
}

void requireUnscaled(QSize decoded, int32_t maxSide)
{
    if (fittedSize(decoded, maxSide) != decoded)
        throw std::runtime_error("maxSide " + std::to_string(maxSide) + " needs a scale beyond the decode's");
}

// The sink runs on the SDK's thread, inside its callback: what goes wrong there is kept for the decode's caller
// instead of being thrown through the SDK.
void feed(PlainDecoder& decoder, const Range& range)
{
    QImage held; // the copy, whose buffer is reused for the next frame once it has been written
    std::exception_ptr failure;
    decoder.setImageSink([&](const void* pixels, QSize decoded) {
        try {
            requireUnscaled(decoded, range.maxSide);
            if (!range.copy) {
                writeAll(pixels, frameBytes(decoded));
                return;
            }
            copyAsTheSessionDoes(pixels, decoded, held);
            if (held.isNull())
                throw std::runtime_error("no memory for the copy of a frame");
        } catch (...) {
            failure = std::current_exception();
        }
    });
    for (int64_t k = 0; k < range.count; ++k) {
        decoder.decode(range.first + k, range.maxSide);
        if (failure)
            std::rethrow_exception(failure);
        if (range.copy)
            writeAll(held.constBits(), size_t(held.sizeInBytes()));
    }
}

} // namespace

int main(int argc, char** argv)
{
    tuneAllocatorForFrames();
    QCoreApplication application(argc, argv);
    Range range;
    if (!parse(argc, argv, &range)) {
        std::fprintf(stderr, "usage: serial_feeder [--copy] CLIP FIRST COUNT MAXSIDE\n");
        return 2;
    }
    widenOutputPipe();
    try {
        Session session;
        session.open(range.clip, QStringLiteral("camera"));
        PlainDecoder decoder(session);
        feed(decoder, range);
    } catch (const std::exception& failure) {
        std::fprintf(stderr, "serial_feeder: %s\n", failure.what());
        return 1;
    }
    return 0;
}
