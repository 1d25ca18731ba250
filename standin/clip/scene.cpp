// The synthetic test chart recorded through the stand-in sensor.
#include "clip/scene.h"

#include "clip/recordedvalues.h"
#include "clip/rowranges.h"
#include "clip/sensor.h"
#include "clip/sensornoise.h"

#include <algorithm>
#include <cmath>

namespace standin
{

namespace
{

// Turns a clip description and a frame index into one mosaic of raw sensor counts. renderScene
// gathers what the frame needs into one Recording, then shares the rows among workers, which only
// read that Recording and write their own rows of the output. Each row is painted in scene values,
// fixed patches first and frame marks on top, then scaled to counts, given noise and clamped. The
// noise restarts from a seed at each row, so how the rows are split does not change the result.
constexpr double kChartLeft = 0.04, kChartRight = 0.96;
constexpr int kCounterBits = 16;
constexpr double kCounterLeft = 0.46, kCounterTop = 0.72, kCounterBottom = 0.86;
constexpr double kMarkerTop = 0.90, kMarkerBottom = 0.97, kMarkerWidth = 0.04;
constexpr uint64_t kMarkerPositions = 32;
constexpr double kMarkOn = 0.90, kMarkOff = 0.02;
constexpr uint32_t kSceneRowsPerPart = 64;

struct Colour {
    const char* name;
    double r, g, b;
};

void addRow(std::vector<ChartPatch>& patches, const Colour* colours, int count, double top, double bottom)
{
    // The inset of 0.01 on both sides leaves a strip of background 0.02 wide between neighbours.
    // With six colours a cell is about 0.1533 wide, so the first patch runs from 0.05 to about
    // 0.1833.
    const double cell = (kChartRight - kChartLeft) / count;
    for (int i = 0; i < count; ++i) {
        const double left = kChartLeft + i * cell;
        patches.push_back({colours[i].name,
                           {colours[i].r, colours[i].g, colours[i].b},
                           left + 0.01,
                           top,
                           left + cell - 0.01,
                           bottom});
    }
}

std::vector<ChartPatch> makePatches()
{
    static const Colour primaries[] = {{"red", 0.60, 0.06, 0.05},     {"green", 0.08, 0.45, 0.07},
                                       {"blue", 0.05, 0.07, 0.55},    {"cyan", 0.06, 0.40, 0.50},
                                       {"magenta", 0.50, 0.07, 0.45}, {"yellow", 0.70, 0.60, 0.06}};
    static const Colour skinAndGreys[] = {{"lightSkin", 0.46, 0.33, 0.26}, {"mediumSkin", 0.30, 0.19, 0.13},
                                          {"darkSkin", 0.13, 0.08, 0.05},  {"white", 0.90, 0.90, 0.90},
                                          {"grey", 0.18, 0.18, 0.18},      {"black", 0.02, 0.02, 0.02}};
    std::vector<ChartPatch> patches;
    addRow(patches, primaries, 6, 0.06, 0.24);
    addRow(patches, skinAndGreys, 6, 0.28, 0.46);
    // The ramp climbs in steps of three quarters of a stop up to 1.0, with no gaps between steps.
    const double step = (kChartRight - kChartLeft) / 16;
    for (int i = 0; i < 16; ++i) {
        // The last step is 2^0 = 1.0, the first 2^-11.25 or about 0.0004.
        const double v = std::exp2((i - 15) * 0.75);
        patches.push_back({QStringLiteral("ramp%1").arg(i),
                           {v, v, v},
                           kChartLeft + i * step,
                           0.52,
                           kChartLeft + (i + 1) * step,
                           0.66});
    }
    patches.push_back({"clipped", {16.0, 16.0, 16.0}, 0.04, 0.72, 0.20, 0.86});
    // With the default levels, 5600 K and no tint, 5.0 would put green at about 5055 counts, past
    // the white level of 4095, while red (about 2895) and blue (about 3711) stay below it. The
    // 16.0 of the patch before clips all three.
    patches.push_back({"partial", {5.0, 5.0, 5.0}, 0.24, 0.72, 0.40, 0.86});
    return patches;
}

struct Recording {
    uint32_t width = 0, height = 0;
    double black = kRecordedBlackLevel, white = kRecordedWhiteLevel;
    double scale[3] = {}; // counts per unit of scene value, per channel
    bool noise = true;
    double noiseGain = 1;
    uint64_t index = 0;
    std::vector<ChartPatch> marks;
};

Recording recording(const QJsonObject& d, uint64_t index)
{
    Recording r;
    r.width = uint32_t(d.value("width").toInt());
    r.height = uint32_t(d.value("height").toInt());
    // Black comes back at least 1 below white, so the range scaled below is never empty. With the
    // default levels and a response of 1 the scale is 3839 * 0.25 = 959.75, which puts 0.18 grey
    // about 173 counts above black.
    const RecordedLevels levels = recordedLevels(d);
    r.white = levels.white;
    r.black = levels.black;
    double response[3];
    sensorResponse(d.value("kelvin").toDouble(kKelvin.fallback), d.value("tint").toDouble(0), response);
    for (int c = 0; c < 3; ++c)
        r.scale[c] = (r.white - r.black) * kSensorGain * response[c];
    r.noise = d.value("scene").toObject().value("noise").toBool(true);
    r.noiseGain = isoNoiseGain(d.value("iso").toDouble(kIso.fallback));
    r.index = index;
    r.marks = framePatches(index);
    return r;
}

// Fills one channel's scene values across a row: background, then every patch crossing the row on top.
void paintRow(const Recording& r, double y, int channel, std::vector<double>& row)
{
    std::fill(row.begin(), row.end(), kBackground);
    auto paint = [&](const ChartPatch& p) {
        if (y < p.top || y >= p.bottom)
            return;
        // A column belongs to the patch when its centre, (x + 0.5) / width, lies in [left, right):
        // at width 1920 a left edge of 0.05 gives ceil(95.5) = 96. Ramp steps sharing an edge
        // therefore neither overlap nor leave a gap.
        const auto first = size_t(std::max(0.0, std::ceil(p.left * r.width - 0.5)));
        const auto last = size_t(std::clamp(std::ceil(p.right * r.width - 0.5), 0.0, double(r.width)));
        for (size_t x = first; x < last; ++x)
            row[x] = p.rgb[channel];
    };
    for (const ChartPatch& p : chartPatches())
        paint(p);
    for (const ChartPatch& p : r.marks)
        paint(p);
}

void renderRows(const Recording& r, uint32_t firstRow, uint32_t endRow, uint16_t* out)
{
    // A mosaic row mixes two channels: even columns read the first buffer, odd columns the second.
    // Both are local to this call, so workers do not share them.
    std::vector<double> even(r.width), odd(r.width);
    for (uint32_t y = firstRow; y < endRow; ++y) {
        // RGGB: even rows alternate red and green, odd rows green and blue.
        const int evenChannel = y % 2 ? 1 : 0, oddChannel = y % 2 ? 2 : 1;
        const double v = (y + 0.5) / r.height;
        paintRow(r, v, evenChannel, even);
        paintRow(r, v, oddChannel, odd);
        // unitNoise advances this state, so the columns must draw from left to right, once each.
        uint64_t state = noiseRowSeed(r.index, y);
        for (uint32_t x = 0; x < r.width; ++x) {
            const int c = x % 2 ? oddChannel : evenChannel;
            const double signal = (x % 2 ? odd : even)[x] * r.scale[c];
            double counts = r.black + signal;
            if (r.noise)
                counts += sensorNoiseSigma(signal, r.noiseGain) * unitNoise(state);
            // Clamping after the noise lets dark values dip below black, down to 0, but holds
            // highlights at white.
            out[size_t(y) * r.width + x] = uint16_t(std::clamp(std::round(counts), 0.0, r.white));
        }
    }
}

} // namespace

const std::vector<ChartPatch>& chartPatches()
{
    // Built on the first call, and only once even when several workers arrive together.
    static const std::vector<ChartPatch> patches = makePatches();
    return patches;
}

std::vector<ChartPatch> framePatches(uint64_t index)
{
    std::vector<ChartPatch> marks;
    const double cell = (kChartRight - kCounterLeft) / kCounterBits;
    for (int bit = 0; bit < kCounterBits; ++bit) {
        // Only the low 16 bits show, so the counter returns to zero at frame 65536. Frame 5 lights
        // cells 13 and 15, counted from 0 at the left.
        const double v = (index >> (kCounterBits - 1 - bit)) & 1 ? kMarkOn : kMarkOff;
        const double left = kCounterLeft + bit * cell;
        marks.push_back({QString(), {v, v, v}, left + 0.1 * cell, kCounterTop, left + 0.9 * cell, kCounterBottom});
    }
    // Dividing by 31 rather than 32 brings the last position flush with the chart's right edge:
    // left is 0.04 at frame 0, 0.92 at frame 31 and 0.04 again at frame 32.
    const double left = kChartLeft + (kChartRight - kChartLeft - kMarkerWidth) * double(index % kMarkerPositions) /
                                         double(kMarkerPositions - 1);
    marks.push_back({QString(), {kMarkOn, kMarkOn, kMarkOn}, left, kMarkerTop, left + kMarkerWidth, kMarkerBottom});
    return marks;
}

Mosaic renderScene(const QJsonObject& description, uint64_t index)
{
    const Recording r = recording(withDefaults(description), index);
    Mosaic mosaic;
    mosaic.width = r.width;
    mosaic.height = r.height;
    // Sized before the workers start, because they write by index into the shared buffer.
    mosaic.values.resize(size_t(r.width) * r.height);
    forRowRanges(r.height, kSceneRowsPerPart,
                 [&](uint32_t first, uint32_t end) { renderRows(r, first, end, mosaic.values.data()); });
    return mosaic;
}

} // namespace standin
