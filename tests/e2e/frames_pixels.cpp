// The streamed pixels are the stand-in's development of that frame under that look, byte for byte.
#include "tests/support/encoder_support.h"
#include "tests/support/frames_support.h"

#include "clip/clipformat.h"
#include "develop/develop.h"

#include <QFile>
#include <QImage>

#include <cstring>

namespace
{

// Frame index of the clip as the stand-in develops it at scale under look, then brought to maxSide by Qt's
// own smooth scale, with the alpha of the opaque frame it scaled.
QImage expectedFrame(const QString& clipPath, uint64_t index, standin::DecodeScale scale, const standin::Look& look,
                     int maxSide)
{
    QString error;
    const auto clip = standin::ClipFile::open(clipPath, &error);
    if (!clip)
        throw std::runtime_error(error.toStdString());
    uint32_t width = 0;
    uint32_t height = 0;
    standin::scaledSize(clip->width(), clip->height(), scale, &width, &height);
    QImage image(int(width), int(height), QImage::Format_RGBA64);
    standin::SensorLevels levels;
    levels.black = uint32_t(clip->description().value("blackLevel").toInt());
    levels.white = uint32_t(clip->description().value("whiteLevel").toInt());
    if (!standin::developFrame(*clip, index, scale, look, levels, 4, reinterpret_cast<uint16_t*>(image.bits())))
        throw std::runtime_error("the stand-in cannot develop the frame");
    if (maxSide >= 1 && std::max(image.width(), image.height()) > maxSide) {
        image = image.scaled(maxSide, maxSide, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                reinterpret_cast<uint16_t*>(image.scanLine(y))[4 * x + 3] = 65535;
    }
    return image;
}

void expectFrameBytes(const StreamedFrame& streamed, const QImage& expected)
{
    expectPixels(streamed, expected.width(), expected.height());
    ASSERT_EQ(streamed.pixels.size(), expected.sizeInBytes());
    EXPECT_EQ(std::memcmp(streamed.pixels.constData(), expected.constBits(), size_t(expected.sizeInBytes())), 0);
}

struct PixelCase {
    int64_t index;
    int maxSide;
    standin::DecodeScale scale; // the scale brawhelper must choose for maxSide
};

// The clip's recorded look as the "camera" mode leaves it, and an adjusted one.
standin::Look recordedLook()
{
    return standin::Look();
}

standin::Look adjustedLook()
{
    standin::Look look;
    look.gamma = "Blackmagic Design Video";
    look.highlightRecovery = true;
    look.kelvin = 3959; // 5600 x 2^-0.5, in whole kelvin
    look.exposure = 1;
    return look;
}

QString adjustedSettings()
{
    return packedSettings({{"mode", "video"}, {"recovery", true}, {"temperature", -50}, {"exposure", 1}});
}

TEST(FramesPixels, StreamedFramesAreTheDevelopmentOfThatFrameAndLook)
{
    TestDir dir;
    const QString clip = clipWith(dir, {"--size", "640x360", "--frames", "3"});
    // m = 640: 300 decodes at half (320 x 180) and is scaled by Qt's painted filter, 100 at a quarter, 50 at an
    // eighth.
    const PixelCase cases[] = {
        {2, 0, standin::DecodeScale::Full},
        {1, 300, standin::DecodeScale::Half},
        {0, 100, standin::DecodeScale::Quarter},
        {0, 50, standin::DecodeScale::Eighth},
    };
    for (const bool cuda : {false, true}) {
        for (const bool adjusted : {false, true}) {
            SCOPED_TRACE(std::string(cuda ? "cuda " : "cpu ") + (adjusted ? "adjusted" : "recorded"));
            ChildEnv env;
            if (cuda)
                env = {{"TALVERO_BRAW_BACKEND", "cuda"}, {"BRAW_STANDIN_CUDA", "Stand-in GPU"}};
            Interactive session(clip, {adjusted ? adjustedSettings() : QStringLiteral("camera")}, env);
            for (const PixelCase& c : cases) {
                SCOPED_TRACE(c.maxSide);
                expectFrameBytes(session.frame(c.index, c.maxSide),
                                 expectedFrame(clip, uint64_t(c.index), c.scale,
                                               adjusted ? adjustedLook() : recordedLook(), c.maxSide));
            }
            EXPECT_EQ(session.closeAndFinish().exitCode, 0);
        }
    }
}

TEST(FramesPixels, LargeFramesScaledByTheBoxFilterKeepTheBytesOfQtsOwnScale)
{
    // The sizes where brawhelper scales opaque frames its own cheaper way: more than halved, or 2^20 pixels
    // and more.
    TestDir dir;
    const QString clip = clipWith(dir, {"--size", "6144x3456", "--frames", "2"});
    const PixelCase cases[] = {
        {1, 1920, standin::DecodeScale::Half},
        {1, 256, standin::DecodeScale::Eighth},
        {0, 3073, standin::DecodeScale::Full},
    };
    Interactive session(clip, {adjustedSettings()});
    for (const PixelCase& c : cases) {
        SCOPED_TRACE(c.maxSide);
        expectFrameBytes(session.frame(c.index, c.maxSide),
                         expectedFrame(clip, uint64_t(c.index), c.scale, adjustedLook(), c.maxSide));
    }
    EXPECT_EQ(session.closeAndFinish().exitCode, 0);
}

// Pixels of rgba64le bytes whose alpha is below 65535; the bytes may lie at any address.
qsizetype pixelsBelowFullAlpha(const QByteArray& rgba64)
{
    qsizetype count = 0;
    for (qsizetype p = 0; p < rgba64.size() / 8; ++p) {
        uint16_t alpha = 0;
        std::memcpy(&alpha, rgba64.constData() + 8 * p + 6, sizeof alpha);
        count += alpha != 65535;
    }
    return count;
}

TEST(FramesPixels, ScaledFramesOfTheOpaqueClipAreOpaqueInEveryMode)
{
    // 640 x 360 to 500 pixels long: a factor between a half and one of a decode under 2^20 pixels, which Qt
    // scales with its painted filter; 30 takes its box filter from the eighth-size decode (80 x 45).
    TestDir dir;
    const QString clip = clipWith(dir, {"--size", "640x360", "--frames", "2"});
    Interactive session(clip, {QStringLiteral("video")});
    for (const int maxSide : {500, 30}) {
        SCOPED_TRACE(maxSide);
        const StreamedFrame frame = session.frame(1, maxSide);
        ASSERT_EQ(frame.pixels.size(), rawFrameBytes(maxSide, maxSide * 9 / 16));
        EXPECT_EQ(pixelsBelowFullAlpha(frame.pixels), 0);

        const QString picture = dir.path(QStringLiteral("frame-%1.png").arg(maxSide));
        session.send(
            QStringLiteral("{\"frame\":1,\"maxSide\":%1,\"save\":\"%2\"}\n").arg(maxSide).arg(picture).toUtf8());
        EXPECT_EQ(session.nextReply().value("saved").toBool(), true);
        const QImage saved = QImage(picture).convertToFormat(QImage::Format_RGBA64);
        ASSERT_EQ(saved.width(), maxSide);
        EXPECT_EQ(pixelsBelowFullAlpha(
                      QByteArray(reinterpret_cast<const char*>(saved.constBits()), qsizetype(saved.sizeInBytes()))),
                  0);

        // An export that scales: ffmpeg keeps the alpha it is given.
        const QString raw = dir.path(QStringLiteral("film-%1.raw").arg(maxSide));
        const QString scale = QStringLiteral("scale=%1:%2").arg(maxSide).arg(maxSide * 9 / 16);
        RunOptions options;
        options.timeoutMs = 120000;
        const RunResult r = runHelper({"--ffmpeg", "video", "-loglevel", "error", "-y", "-i", clip, "-vf", scale, "-f",
                                       "rawvideo", "-pix_fmt", "rgba64le", raw},
                                      options);
        ASSERT_EQ(r.exitCode(), 0) << r.err.constData();
        QFile film(raw);
        ASSERT_TRUE(film.open(QIODevice::ReadOnly));
        const QByteArray bytes = film.readAll();
        EXPECT_EQ(bytes.size(), 2 * rawFrameBytes(maxSide, maxSide * 9 / 16));
        EXPECT_EQ(pixelsBelowFullAlpha(bytes), 0);
    }
    EXPECT_EQ(session.closeAndFinish().exitCode, 0);
}

} // namespace
