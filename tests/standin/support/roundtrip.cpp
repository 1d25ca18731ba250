// Developing a frame and comparing it with the picture it was made from.
#include "tests/standin/support/roundtrip.h"

#include "clip/clipformat.h"
#include "clip/recordedvalues.h"
#include "develop/curves.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace standin
{

// Measures how closely a developed clip frame matches its source picture. roundTripPsnr develops
// the frame with the recorded look, brings the picture to the same scale with pictureAtScale and
// hands both to psnr. The gamma must be the same on both sides, since the comparison is made on
// encoded values. No state is kept between calls.
Look recordedLook(const QJsonObject& description, const std::string& gamma)
{
    const QJsonObject d = withDefaults(description);
    Look look;
    look.gamma = gamma;
    look.gamut = d.value("gamut").toString().toStdString();
    look.kelvin = d.value("kelvin").toDouble();
    look.tint = d.value("tint").toDouble();
    look.exposure = d.value("exposure").toDouble();
    // Both ISO fields take the recorded value, so the look asks for no change from the recording.
    look.iso = look.recordedIso = d.value("iso").toDouble();
    return look;
}

QImage pictureAtScale(const QImage& picture, DecodeScale scale, const std::string& gamma)
{
    const QImage source = picture.convertToFormat(QImage::Format_RGBX64);
    uint32_t w = 0, h = 0;
    scaledSize(uint32_t(source.width()), uint32_t(source.height()), scale, &w, &h);
    // The enumerator's number is used as the side of the averaging cell: a value of 4 averages 16
    // picture pixels.
    const auto n = uint32_t(scale);
    const CurveKind curve = curveKind(gamma);
    // One entry for each 16-bit code, so the inverse curve is not evaluated again for every
    // sample.
    std::vector<double> linear(65536);
    for (int i = 0; i < 65536; ++i)
        linear[i] = inverseBaseCurve(curve, i / 65535.0);
    QImage out(int(w), int(h), QImage::Format_RGBX64);
    for (uint32_t y = 0; y < h; ++y) {
        auto* row = reinterpret_cast<uint16_t*>(out.scanLine(int(y)));
        for (uint32_t x = 0; x < w; ++x) {
            double sum[3] = {0, 0, 0};
            for (uint32_t dy = 0; dy < n; ++dy) {
                // Cells that reach past the edge repeat the last row. With 10 rows and n = 4, a
                // third output row would take rows 8, 9, 9 and 9.
                const int sourceRow = std::min(int(y * n + dy), source.height() - 1);
                const auto* in = reinterpret_cast<const uint16_t*>(source.constScanLine(sourceRow));
                for (uint32_t dx = 0; dx < n; ++dx) {
                    const int sourceColumn = std::min(int(x * n + dx), source.width() - 1);
                    for (int c = 0; c < 3; ++c)
                        sum[c] += linear[in[4 * sourceColumn + c]];
                }
            }
            for (int c = 0; c < 3; ++c)
                row[4 * x + c] =
                    uint16_t(std::lround(std::clamp(baseCurve(curve, sum[c] / (n * n)), 0.0, 1.0) * 65535));
            row[4 * x + 3] = 65535;
        }
    }
    return out;
}

double psnr(const uint16_t* developed, const QImage& picture)
{
    const QImage p = picture.convertToFormat(QImage::Format_RGBX64);
    double squares = 0;
    for (int y = 0; y < p.height(); ++y) {
        const auto* row = reinterpret_cast<const uint16_t*>(p.constScanLine(y));
        const uint16_t* dev = developed + size_t(y) * p.width() * 4;
        for (int i = 0; i < p.width() * 4; ++i) {
            // Alpha is left out, which is why the mean below divides by three values per pixel.
            if (i % 4 == 3)
                continue;
            const double d = (double(dev[i]) - row[i]) / 65535.0;
            squares += d * d;
        }
    }
    const double mse = squares / (double(p.width()) * p.height() * 3);
    // Equal images would divide by zero. A uniform difference of 0.01 of full scale gives a mean
    // square of 0.0001, so 40 dB.
    return mse > 0 ? 10 * std::log10(1 / mse) : std::numeric_limits<double>::infinity();
}

double roundTripPsnr(const ClipFile& clip, uint64_t index, DecodeScale scale, const QImage& picture,
                     const std::string& gamma)
{
    uint32_t w = 0, h = 0;
    scaledSize(clip.width(), clip.height(), scale, &w, &h);
    std::vector<uint16_t> frame(size_t(w) * h * 4);
    const QJsonObject d = clip.description();
    SensorLevels levels;
    levels.black = uint32_t(d.value("blackLevel").toDouble(kRecordedBlackLevel));
    levels.white = uint32_t(d.value("whiteLevel").toDouble(kRecordedWhiteLevel));
    // Differences never exceed full scale, so a real result is at least 0 and -1 can only mean
    // failure.
    if (!developFrame(clip, index, scale, recordedLook(d, gamma), levels, 4, frame.data()))
        return -1;
    return psnr(frame.data(), pictureAtScale(picture, scale, gamma));
}

} // namespace standin
