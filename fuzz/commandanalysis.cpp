// The encoder bridge's command line: brawhelper's arguments after "--ffmpeg" and the settings string, one per
// NUL-separated element of the input. The first element gives the clip's frame count and rate ("48 23.976"),
// as the SDK would report them; anything it cannot give falls back to a plain clip.
#include "encoder/commandanalysis.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <stdexcept>

namespace
{

void clipFacts(const QString& text, int64_t* frameCount, float* frameRate)
{
    const QStringList parts = text.split(QLatin1Char(' '));
    bool ok = false;
    const qlonglong count = parts.value(0).toLongLong(&ok);
    *frameCount = ok && count >= 0 && count <= (qlonglong(1) << 32) ? count : 100;
    const float rate = parts.value(1).toFloat(&ok);
    *frameRate = ok && std::isfinite(rate) && rate > 0 ? rate : 25.0f;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QList<QByteArray> elements = QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)).split('\0');
    int64_t frameCount = 0;
    float frameRate = 0;
    clipFacts(QString::fromUtf8(elements.value(0)), &frameCount, &frameRate);
    QStringList arguments{QStringLiteral("brawhelper"), QStringLiteral("--ffmpeg")};
    for (qsizetype i = 1; i < elements.size(); ++i)
        arguments.append(QString::fromLocal8Bit(elements[i]));
    try {
        const CommandInput input = findInput(arguments);
        const CommandAnalysis analysis = analyseCommand(input, frameCount, frameRate, 1920, 1080);
        // What the plan relies on: the first frame lies inside the clip, every pass over the clip stays inside it,
        // and no more frames go out than remain after the first, but under a loop (a limit of 0 or below sends
        // none).
        const int64_t remaining = frameCount - analysis.firstFrame;
        const bool loops = input.encoderArgs.contains(QStringLiteral("-stream_loop"));
        if (analysis.firstFrame < 0 || analysis.firstFrame >= frameCount || analysis.passFrames < 1 ||
            analysis.passFrames > remaining || (analysis.frameLimit > remaining && !loops) || analysis.maxSide < 0)
            __builtin_trap();
        pipeArguments(analysis, input.clipPath, 1920, 1080);
    } catch (const std::runtime_error&) {
        // A refused command line: the bridge reports it and ends.
    }
    return 0;
}
