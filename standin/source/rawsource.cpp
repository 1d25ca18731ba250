// LibRaw's unpacked mosaic, cropped and rescaled into the stand-in's sensor terms.
#include "source/rawsource.h"

#include <QFile>
#include <QJsonArray>

#include <libraw/libraw.h>

#include <algorithm>
#include <cmath>
#include <memory>

namespace standin
{

namespace
{

// The first visible row and column at which the 2x2 pattern reads red, green / green, blue.
bool redOrigin(LibRaw& raw, int* row, int* col)
{
    // COLOR() gives an index into this string of colour letters. Comparing letters, not indices,
    // lets both greens match 'G' even where LibRaw numbers the second one 3.
    const char* desc = raw.imgdata.idata.cdesc;
    auto channel = [&](int r, int c) {
        const int index = raw.COLOR(r, c);
        return index >= 0 && index < 4 ? desc[index] : '?';
    };
    // A 2x2 pattern has four possible phases, so these four starts cover them. On a mosaic that
    // begins blue, green / green, red, the search ends at row 1, column 1.
    for (int r = 0; r < 2; ++r)
        for (int c = 0; c < 2; ++c)
            if (channel(r, c) == 'R' && channel(r, c + 1) == 'G' && channel(r + 1, c) == 'G' &&
                channel(r + 1, c + 1) == 'B') {
                *row = r;
                *col = c;
                return true;
            }
    return false;
}

// Sums LibRaw's three black terms: one common level, one per colour, and a pattern repeated over
// the area. The pattern's height and width sit in cblack[4] and cblack[5], its values from
// cblack[6] on. In a 2x2 pattern, row 3, column 5 reads entry 6 + 1 * 2 + 1 = 9. The clamp keeps
// the colour index off the two size entries.
double siteBlack(const libraw_colordata_t& color, int colorIndex, int row, int col)
{
    double black = color.black + color.cblack[std::clamp(colorIndex, 0, 3)];
    const unsigned rows = color.cblack[4], cols = color.cblack[5];
    // Zero sizes would divide by zero in the remainders, and a pattern larger than the array would
    // be read past its end.
    if (rows > 0 && cols > 0 && 6 + rows * cols <= LIBRAW_CBLACK_SIZE)
        black += color.cblack[6 + (unsigned(row) % rows) * cols + unsigned(col) % cols];
    return black;
}

// Needs seconds above zero, which the caller checks. 0.5 gives "0.5s" and 0.004 gives "1/250".
QString shutterText(double seconds)
{
    if (seconds >= 0.3)
        return QStringLiteral("%1s").arg(seconds, 0, 'g', 3);
    return QStringLiteral("1/%1").arg(std::round(1 / seconds));
}

} // namespace

// The multipliers must be positive, as they are divided by and go into logarithms;
// readRawPicture() checks that first. Multipliers 2, 1, 1.5 give a = -0.138 and b = -0.111, hence
// 5657 K and tint 19.
void whiteBalanceOf(const double m[3], double* kelvin, double* tint)
{
    // A neutral surface records in the ratios 1 / multiplier; the sensor's response at (K, T) is
    // (0.55 2^(-0.9 s), 2^(T / 150), 0.72 2^(0.9 s)) with s = log2(K / 5600). Matching red and blue to green
    // gives -0.9 s - T/150 = a and 0.9 s - T/150 = b.
    const double a = std::log2(m[1] / (0.55 * m[0])), b = std::log2(m[1] / (0.72 * m[2]));
    // Subtracting the two equations cancels the tint and leaves b - a = 1.8 s; adding them cancels
    // s and leaves a + b = -T / 75. Scaling the three multipliers together changes neither.
    const double stops = (b - a) / 1.8;
    *tint = std::clamp(-75 * (a + b), -50.0, 50.0);
    *kelvin = std::clamp(std::round(5600 * std::exp2(stops)), 2000.0, 50000.0);
    *tint = std::round(*tint);
}

// Every refusal comes before the first write to out, so a false result leaves it as it was.
bool readRawPicture(const QString& path, uint32_t black, uint32_t white, RawPicture* out, QString* error)
{
    auto raw = std::make_unique<LibRaw>(); // large: kept off the stack
    const QByteArray name = QFile::encodeName(path);
    int result = raw->open_file(name.constData());
    if (result == LIBRAW_SUCCESS)
        result = raw->unpack();
    if (result != LIBRAW_SUCCESS) {
        *error = QStringLiteral("cannot read %1 as a camera raw file: %2").arg(path, libraw_strerror(result));
        return false;
    }
    const libraw_image_sizes_t& sizes = raw->imgdata.sizes;
    const ushort* values = raw->imgdata.rawdata.raw_image;
    int row0 = 0, col0 = 0;
    // The order counts: redOrigin() runs only once there is a mosaic with a regular filter
    // pattern. Small filters values are LibRaw's special cases, such as 0 for no mosaic and 9 for
    // X-Trans.
    if (!values || raw->imgdata.idata.filters < 1000 || !redOrigin(*raw, &row0, &col0)) {
        *error = QStringLiteral("%1 holds no RGB Bayer mosaic (only those are supported)").arg(path);
        return false;
    }
    // Whole 2x2 cells only: 6000 visible columns with col0 = 1 leave 5999, cut to 5998. The
    // subtraction is signed, so an area smaller than the offset becomes 0 and is refused below.
    const uint32_t width = uint32_t(std::max(0, sizes.width - col0)) & ~1u;
    const uint32_t height = uint32_t(std::max(0, sizes.height - row0)) & ~1u;
    if (width < 2 || height < 2) {
        *error = QStringLiteral("%1 has no picture area").arg(path);
        return false;
    }
    const libraw_colordata_t& color = raw->imgdata.color;
    const double maximum = std::max<double>(color.maximum, 1);
    // raw_pitch counts bytes, while src steps in 16-bit values.
    const size_t pitch = sizes.raw_pitch / sizeof(ushort);
    Mosaic& m = out->mosaic;
    m.width = width;
    m.height = height;
    m.values.resize(size_t(width) * height);
    for (uint32_t y = 0; y < height; ++y) {
        const int row = int(y) + row0;
        // row and col count from the visible area's corner; the margins lead from there into the
        // full raw image.
        const ushort* src = values + size_t(row + sizes.top_margin) * pitch + sizes.left_margin + col0;
        for (uint32_t x = 0; x < width; ++x) {
            const int col = int(x) + col0;
            const double b = siteBlack(color, raw->COLOR(row, col), row, col);
            // With b 512, maximum 4608, black 200 and white 4200, a value of 2560 has share 0.5
            // and becomes 2200. Values under b get a negative share and land below black, down to
            // 0, so the noise there is not cut off at black. The lower bound of 1 keeps the
            // divisor positive when b reaches maximum.
            const double share = (src[x] - b) / std::max(1.0, maximum - b);
            m.values[size_t(y) * width + x] =
                uint16_t(std::clamp(std::round(black + share * (double(white) - black)), 0.0, double(white)));
        }
    }
    const libraw_iparams_t& id = raw->imgdata.idata;
    // Trimming turns a missing make and model into an empty string, which describeRawPicture()
    // tests for.
    out->camera = QStringLiteral("%1 %2").arg(QString::fromUtf8(id.make), QString::fromUtf8(id.model)).trimmed();
    const float* mul = color.cam_mul;
    out->hasWhiteBalance = mul[0] > 0 && mul[1] > 0 && mul[2] > 0;
    if (out->hasWhiteBalance) {
        const double m3[3] = {mul[0], mul[1], mul[2]};
        whiteBalanceOf(m3, &out->kelvin, &out->tint);
    }
    const libraw_imgother_t& other = raw->imgdata.other;
    out->iso = other.iso_speed;
    out->shutter = other.shutter;
    out->aperture = other.aperture;
    out->focalLength = other.focal_len;
    return true;
}

// Overwrites only what the file holds; other entries keep the values the description came with.
void describeRawPicture(const RawPicture& raw, QJsonObject& d)
{
    if (!raw.camera.isEmpty())
        d.insert("camera", raw.camera);
    // This is a copy, so the changes reach the description only through the insert at the end.
    QJsonObject metadata = d.value("frameMetadata").toObject();
    if (raw.hasWhiteBalance) {
        d.insert("kelvin", raw.kelvin);
        d.insert("tint", raw.tint);
        metadata.insert("white_balance_kelvin", raw.kelvin);
        metadata.insert("white_balance_tint", raw.tint);
    }
    if (raw.iso > 0) {
        // The recorded ISO, which the frames' ISO attribute and metadata report, among the clip's choices.
        const double iso = std::round(raw.iso);
        d.insert("iso", iso);
        metadata.insert("iso", iso);
        // The list stays in numeric order: ISO 320 joins 200, 400 as 200, 320, 400.
        QJsonArray choices = d.value("isoChoices").toArray();
        if (!choices.contains(iso)) {
            QVariantList sorted = choices.toVariantList();
            sorted.append(iso);
            std::sort(sorted.begin(), sorted.end(),
                      [](const QVariant& a, const QVariant& b) { return a.toDouble() < b.toDouble(); });
            d.insert("isoChoices", QJsonArray::fromVariantList(sorted));
        }
    }
    if (raw.shutter > 0) {
        // The angle goes when a speed is recorded, so that the two cannot disagree.
        metadata.remove("shutter_angle");
        metadata.insert("shutter_speed", shutterText(raw.shutter));
    }
    if (raw.aperture > 0)
        metadata.insert("aperture", QStringLiteral("f/%1").arg(raw.aperture, 0, 'g', 3));
    if (raw.focalLength > 0)
        metadata.insert("focal_length", QStringLiteral("%1mm").arg(raw.focalLength, 0, 'g', 4));
    d.insert("frameMetadata", metadata);
}

// Needs a mosaic at least two sites wide and high, or the mirrored neighbours would fall outside
// it.
SignalPlanes rawPlanes(const Mosaic& m, double black)
{
    SignalPlanes p;
    p.width = m.width;
    p.height = m.height;
    for (auto& plane : p.plane)
        plane.assign(size_t(m.width) * m.height, 0.0f);
    auto at = [&](int64_t x, int64_t y) {
        // Mirroring about the edge site keeps a coordinate odd or even, and so its colour: at
        // width 6, column -1 reads 1 and column 6 reads 4.
        x = x < 0 ? -x : x >= m.width ? 2 * (int64_t(m.width) - 1) - x : x; // mirrored at the edges
        y = y < 0 ? -y : y >= m.height ? 2 * (int64_t(m.height) - 1) - y : y;
        return float(std::max(0.0, m.values[size_t(y) * m.width + size_t(x)] - black));
    };
    // Each worker writes only its own rows of the planes, so no lock is needed.
    forRowRanges(m.height, [&](uint32_t first, uint32_t end) {
        for (uint32_t row = first; row < end; ++row)
            for (uint32_t column = 0; column < m.width; ++column) {
                const int64_t x = column, y = row; // signed, so that the neighbours of the edges are -1 and w
                const int own = siteChannel(column, row);
                const size_t i = size_t(row) * m.width + column;
                const float orthogonal = (at(x - 1, y) + at(x + 1, y) + at(x, y - 1) + at(x, y + 1)) / 4;
                const float diagonal = (at(x - 1, y - 1) + at(x + 1, y - 1) + at(x - 1, y + 1) + at(x + 1, y + 1)) / 4;
                const float horizontal = (at(x - 1, y) + at(x + 1, y)) / 2;
                const float vertical = (at(x, y - 1) + at(x, y + 1)) / 2;
                p.plane[own][i] = at(x, y);
                if (own == 1) { // green: red and blue lie left/right or above/below
                    // Even rows hold red and green, so a green site there has red beside it and
                    // blue above and below; odd rows are the other way round.
                    p.plane[row & 1 ? 2 : 0][i] = horizontal;
                    p.plane[row & 1 ? 0 : 2][i] = vertical;
                } else {
                    p.plane[1][i] = orthogonal;
                    // At a red or blue site the four diagonal neighbours hold the opposite colour:
                    // 2 - own turns 0 into 2 and 2 into 0.
                    p.plane[2 - own][i] = diagonal;
                }
            }
    });
    return p;
}

} // namespace standin
