// The fair reference for the helper's interactive frames: for every command line, the stand-in's own decode of
// the frame at the scale the helper would choose, then a plain write of the reply line the helper would give and
// a block of the same size into standard output raised to the helper's 1 MiB. The block is written straight
// from the SDK's buffer as the decode left it (its first bytes where the helper would scale the frame down):
// the bytes of a frame that was just made, as warm in the caches as the helper's own copy of it, with no copy.
//   plain_helper CLIP
// It opens the clip in camera mode under TALVERO_BRAW_CPU_THREADS as the helper does, with the helper's
// allocator settings, answers one line once it is ready, and reads {"frame":N,"maxSide":M} commands until the
// end of its input.
#include "allocator.h"
#include "outputpipe.h"
#include "plaindecoder.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QJsonDocument>
#include <QJsonObject>

#include <cstdio>
#include <cstdlib>
#include <exception>

namespace
{

void writeAll(const void* bytes, size_t size)
{
    std::fwrite(bytes, 1, size, stdout);
    std::fflush(stdout);
}

void replyLine(const QJsonObject& object)
{
    QByteArray line = QJsonDocument(object).toJson(QJsonDocument::Compact);
    line.append('\n');
    writeAll(line.constData(), size_t(line.size()));
}

// One command: decode, and the reply line and the block from inside the decode's last callback.
void answer(PlainDecoder& decoder, const QJsonObject& command)
{
    const int32_t maxSide = command.value(QLatin1String("maxSide")).toInt(0);
    decoder.setImageSink([maxSide](const void* pixels, QSize decoded) {
        const QSize size = fittedSize(decoded, maxSide);
        const size_t bytes = size_t(size.width()) * size_t(size.height()) * 8;
        replyLine(QJsonObject{{"bytes", double(bytes)}, {"height", size.height()}, {"width", size.width()}});
        writeAll(pixels, bytes);
    });
    decoder.decode(command.value(QLatin1String("frame")).toInteger(-1), maxSide);
}

} // namespace

int main(int argc, char** argv)
{
    tuneAllocatorForFrames();
    QCoreApplication application(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: plain_helper CLIP\n");
        return 2;
    }
    widenOutputPipe();
    try {
        Session session;
        session.open(QString::fromLocal8Bit(argv[1]), QStringLiteral("camera"));
        PlainDecoder decoder(session);
        decoder.decode(0, 256);
        replyLine(QJsonObject{{"ready", true}});
        char* line = nullptr;
        size_t capacity = 0;
        ssize_t length;
        while ((length = getline(&line, &capacity, stdin)) > 0)
            answer(decoder, QJsonDocument::fromJson(QByteArray(line, int(length))).object());
        std::free(line);
    } catch (const std::exception& failure) {
        std::fprintf(stderr, "plain_helper: %s\n", failure.what());
        return 1;
    }
    return 0;
}
