// The documented BT.709 export recipe: the film is tagged BT.709, and read back as BT.709 it is the helper's own
// frames within a stated PSNR.
#include "tests/support/encoder_support.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace
{

// The recipe of README.md, docs/protocol.md and scripts/run-main.sh: the RGB frames converted with the BT.709
// matrix into limited range, and the frames tagged BT.709, which is what ffmpeg 5.1's ProRes encoder writes into
// the film (its -colorspace options do not reach it).
const char kBt709[] =
    "scale=out_color_matrix=bt709:out_range=tv,setparams=color_primaries=bt709:color_trc=bt709:colorspace=bt709";

constexpr int kWidth = 640;
constexpr int kHeight = 360;

RunResult exportWith(const QString& look, const QStringList& ffmpegArgs)
{
    RunOptions options;
    options.timeoutMs = 180000;
    return runHelper(QStringList{"--ffmpeg", look, "-hide_banner", "-loglevel", "error", "-y"} + ffmpegArgs, options);
}

// The film's frames as ffmpeg turns them back into 16-bit RGB, reading the YCbCr as matrix (ffmpeg's "auto"
// follows the film's own tag) in limited range.
QByteArray decodedRgb(const QString& film, const QString& matrix)
{
    const QString filter = QStringLiteral("scale=in_color_matrix=%1:in_range=tv").arg(matrix);
    return runTool("ffmpeg", {"-v", "error", "-i", film, "-vf", filter, "-f", "rawvideo", "-pix_fmt", "rgb48le", "-"});
}

// PSNR in dB of 16-bit RGB against the red, green and blue of rgba64le frames of the same count and size.
double psnr(const QByteArray& rgb48, const QByteArray& rgba64)
{
    const qsizetype pixels = rgba64.size() / 8;
    if (pixels == 0 || rgb48.size() != pixels * 6)
        return 0;
    const auto* a = reinterpret_cast<const uint16_t*>(rgb48.constData());
    const auto* b = reinterpret_cast<const uint16_t*>(rgba64.constData());
    double squares = 0;
    for (qsizetype p = 0; p < pixels; ++p)
        for (int c = 0; c < 3; ++c) {
            const double d = double(a[3 * p + c]) - double(b[4 * p + c]);
            squares += d * d;
        }
    const double mse = squares / double(pixels * 3);
    return mse == 0 ? 200 : 10 * std::log10(65535.0 * 65535.0 / mse);
}

QJsonObject videoStream(const QString& film)
{
    const QByteArray json =
        runTool("ffprobe", {"-v", "error", "-select_streams", "v:0", "-show_entries",
                            "stream=color_space,color_primaries,color_transfer,color_range", "-of", "json", film});
    return QJsonDocument::fromJson(json).object().value("streams").toArray().at(0).toObject();
}

TEST(EncoderColour, TheBt709RecipeIsTaggedAndConvertedAsBt709)
{
    TestDir dir;
    // Saturated colours, where a wrong matrix shows: 24-27 dB read with the other matrix.
    const QString clip = makeClip(
        dir, {"--from", "lavfi:testsrc2=size=640x360:rate=24", "--frames", "6", "--no-noise", "--size", "640x360"});
    const struct {
        const char* name;
        const char* look;
        QStringList codec;
        const char* suffix;
        double minPsnr; // measured here: 36.3, 32.7, 53.4 and 65.5 dB; read as BT.601 26 to 28 dB
    } cases[] = {
        {"ProRes 4:2:2 HQ, film look",
         "film",
         {"-c:v", "prores_ks", "-profile:v", "3", "-pix_fmt", "yuv422p10le"},
         "mov",
         35},
        {"ProRes 4:2:2 HQ, video look",
         "video",
         {"-c:v", "prores_ks", "-profile:v", "3", "-pix_fmt", "yuv422p10le"},
         "mov",
         32},
        {"ProRes 4444, video look",
         "video",
         {"-c:v", "prores_ks", "-profile:v", "4", "-pix_fmt", "yuv444p10le"},
         "mov",
         50},
        {"FFV1 4:4:4 10-bit, film look", "film", {"-c:v", "ffv1", "-pix_fmt", "yuv444p10le"}, "mkv", 60},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString reference = dir.path("reference.raw");
        const RunResult raw = exportWith(c.look, {"-i", clip, "-f", "rawvideo", "-pix_fmt", "rgba64le", reference});
        ASSERT_EQ(raw.exitCode(), 0) << raw.err.constData();
        QFile referenceFile(reference);
        ASSERT_TRUE(referenceFile.open(QIODevice::ReadOnly));
        const QByteArray frames = referenceFile.readAll();
        ASSERT_EQ(frames.size(), 6 * rawFrameBytes(kWidth, kHeight));

        const QString film = dir.path(QStringLiteral("film.") + c.suffix);
        const RunResult r = exportWith(c.look, QStringList{"-i", clip, "-vf", kBt709} + c.codec + QStringList{film});
        ASSERT_EQ(r.exitCode(), 0) << r.err.constData();

        const QJsonObject stream = videoStream(film);
        EXPECT_EQ(stream.value("color_space").toString(), "bt709");
        EXPECT_EQ(stream.value("color_primaries").toString(), "bt709");
        EXPECT_EQ(stream.value("color_transfer").toString(), "bt709");
        EXPECT_EQ(stream.value("color_range").toString(), "tv");

        const double asBt709 = psnr(decodedRgb(film, "bt709"), frames);
        EXPECT_GE(asBt709, c.minPsnr);
        // ffmpeg itself reads the tag: its own choice of matrix gives the same picture.
        EXPECT_EQ(psnr(decodedRgb(film, "auto"), frames), asBt709);
        // What a wrong matrix costs on this picture, so that the bounds above tell the two apart.
        EXPECT_LT(psnr(decodedRgb(film, "bt601"), frames), std::min(asBt709 - 4, 30.0));
    }
}

} // namespace
