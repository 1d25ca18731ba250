// The fair reference for the helper's interactive frames: for every command line, the stand-in's own decode of
// the frame at the scale the helper would choose, then a plain write of the reply line the helper would give and
// a block of the same size into standard output raised to the helper's 1 MiB. The block is written straight
// from the SDK's buffer as the decode left it (its first bytes where the helper would scale the frame down):
// the bytes of a frame that was just made, with no copy.
// With --copy it does the one thing more that every frame the helper hands out needs: the copy out of the SDK's
// buffer (the helper's own banded copy with its opacity test, into an image kept from frame to frame), and the
// write from that copy on the main thread once the decode has returned. That is the least a full-size frame can
// cost while the frame must own its pixels; the helper against it shows what the rest of its code adds.
//   plain_helper [--copy] CLIP
// It opens the clip in camera mode under TALVERO_BRAW_CPU_THREADS as the helper does, with the helper's
// allocator settings, answers one line once it is ready, and reads {"frame":N,"maxSide":M} commands until the
// end of its input.
#include "app/output/outputpipe.h"
#include "app/process/allocator.h"
#include "bench/support/plaindecoder.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <stdexcept>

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

QJsonObject replyFor(QSize size)
{
    return QJsonObject{
        {"bytes", double(size.width()) * size.height() * 8}, {"height", size.height()}, {"width", size.width()}};
}

// One command: decode, and the reply line and the block from inside the decode's last callback.
void answer(PlainDecoder& decoder, const QJsonObject& command)
{
    const int32_t maxSide = command.value(QLatin1String("maxSide")).toInt(0);
    decoder.setImageSink([maxSide](const void* pixels, QSize decoded) {
        const QSize size = fittedSize(decoded, maxSide);
        replyLine(replyFor(size));
        writeAll(pixels, size_t(size.width()) * size_t(size.height()) * 8);
    });
    decoder.decode(command.value(QLatin1String("frame")).toInteger(-1), maxSide);
}

// One command with the copy: the decode's last callback copies the SDK's buffer into copy, and the main thread
// writes the reply line and the block from it after the decode.
void answerFromCopy(PlainDecoder& decoder, const QJsonObject& command, QImage& copy)
{
    const int32_t maxSide = command.value(QLatin1String("maxSide")).toInt(0);
    decoder.setImageSink([&copy](const void* pixels, QSize decoded) { copyAsTheSessionDoes(pixels, decoded, copy); });
    const QSize size =
        fittedSize(decoder.decode(command.value(QLatin1String("frame")).toInteger(-1), maxSide), maxSide);
    if (copy.isNull())
        throw std::runtime_error("no memory for the copy");
    replyLine(replyFor(size));
    writeAll(copy.constBits(), size_t(size.width()) * size_t(size.height()) * 8);
}

} // namespace

int main(int argc, char** argv)
{
    tuneAllocatorForFrames();
    QCoreApplication application(argc, argv);
    const bool withCopy = argc == 3 && std::strcmp(argv[1], "--copy") == 0;
    if (argc != 2 && !withCopy) {
        std::fprintf(stderr, "usage: plain_helper [--copy] CLIP\n");
        return 2;
    }
    widenOutputPipe();
    try {
        Session session;
        session.open(QString::fromLocal8Bit(argv[argc - 1]), QStringLiteral("camera"));
        PlainDecoder decoder(session);
        decoder.decode(0, 256);
        replyLine(QJsonObject{{"ready", true}});
        QImage copy; // kept from frame to frame, as the session keeps its image's buffer
        char* line = nullptr;
        size_t capacity = 0;
        ssize_t length;
        while ((length = getline(&line, &capacity, stdin)) > 0) {
            const QJsonObject command = QJsonDocument::fromJson(QByteArray(line, int(length))).object();
            if (withCopy)
                answerFromCopy(decoder, command, copy);
            else
                answer(decoder, command);
        }
        std::free(line);
    } catch (const std::exception& failure) {
        std::fprintf(stderr, "plain_helper: %s\n", failure.what());
        return 1;
    }
    return 0;
}
