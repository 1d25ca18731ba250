// The eased push-in over a picture and the Lanczos sampling of its signal planes.
#include "source/panzoom.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

namespace standin
{

namespace
{

constexpr double kPi = 3.14159265358979323846;
constexpr double kDriftRight = 0.04, kDriftUp = 0.03; // of the first view's size, over the whole clip

} // namespace

PanZoom::PanZoom(uint32_t pictureWidth, uint32_t pictureHeight, uint32_t clipWidth, uint32_t clipHeight,
                 uint64_t frameCount)
    : pictureWidth_(pictureWidth), pictureHeight_(pictureHeight), clipWidth_(clipWidth), frameCount_(frameCount)
{
    const double clipAspect = double(clipWidth) / clipHeight;
    baseWidth_ = std::min(pictureWidth_, pictureHeight_ * clipAspect);
    baseHeight_ = baseWidth_ / clipAspect;
}

View PanZoom::view(uint64_t index) const
{
    const double progress = frameCount_ > 1 ? double(std::min(index, frameCount_ - 1)) / double(frameCount_ - 1) : 0;
    const double eased = (1 - std::cos(kPi * progress)) / 2;
    const double zoom = 1 + (kZoom - 1) * eased;
    const double width = baseWidth_ / zoom, height = baseHeight_ / zoom;
    const double centreX = pictureWidth_ / 2 + kDriftRight * baseWidth_ * eased;
    const double centreY = pictureHeight_ / 2 - kDriftUp * baseHeight_ * eased;
    View v;
    v.step = width / clipWidth_;
    v.left = std::clamp(centreX - width / 2, 0.0, pictureWidth_ - width);
    v.top = std::clamp(centreY - height / 2, 0.0, pictureHeight_ - height);
    return v;
}

namespace
{

// The picture's samples a position reads and their weights: Lanczos with three lobes, an interpolating kernel
// (a position on a sample reads that sample alone) that keeps far more of the finest detail than bilinear
// sampling when a view magnifies the picture. Positions past the picture's edges read the edge.
struct Taps {
    static constexpr int kCount = 6;
    uint32_t index[kCount];
    float weight[kCount];
};

double lanczos3(double t)
{
    t = std::abs(t);
    if (t < 1e-9)
        return 1;
    if (t >= 3)
        return 0;
    const double a = kPi * t, b = a / 3;
    return std::sin(a) * std::sin(b) / (a * b);
}

Taps tapsAt(double position, uint32_t size)
{
    const double base = std::floor(position);
    Taps t;
    double total = 0;
    double w[Taps::kCount];
    for (int k = 0; k < Taps::kCount; ++k) {
        const double sample = base - 2 + k;
        w[k] = lanczos3(position - sample);
        total += w[k];
        t.index[k] = uint32_t(std::clamp(sample, 0.0, double(size - 1)));
    }
    for (int k = 0; k < Taps::kCount; ++k)
        t.weight[k] = float(w[k] / total);
    return t;
}

} // namespace

SignalRow viewRows(const SignalPlanes& planes, const View& view, uint32_t clipWidth)
{
    auto columns = std::make_shared<std::vector<Taps>>(clipWidth);
    for (uint32_t x = 0; x < clipWidth; ++x)
        (*columns)[x] = tapsAt(view.left + (x + 0.5) * view.step - 0.5, planes.width);
    // The picture columns the row reads, from the first tap of the first site to the last of the last.
    const uint32_t first = columns->empty() ? 0 : columns->front().index[0];
    const uint32_t end = columns->empty() ? 0 : columns->back().index[Taps::kCount - 1] + 1;
    return [&planes, view, columns, first, end](uint32_t y, float* signal) {
        const uint32_t w = planes.width;
        const Taps rows = tapsAt(view.top + (y + 0.5) * view.step - 0.5, planes.height);
        // Down the columns first, for the two channels this row's sites record (red and green, or green and
        // blue): one pass over each plane's rows, then six taps across per site.
        thread_local std::vector<float> down[2];
        for (int parity = 0; parity < 2; ++parity) {
            const float* plane = planes.plane[siteChannel(uint32_t(parity), y)].data();
            std::vector<float>& d = down[parity];
            d.assign(end - first, 0.0f);
            for (int j = 0; j < Taps::kCount; ++j) {
                const float* row = plane + size_t(rows.index[j]) * w + first;
                const float weight = rows.weight[j];
                for (uint32_t i = 0; i < end - first; ++i)
                    d[i] += weight * row[i];
            }
        }
        for (uint32_t x = 0; x < columns->size(); ++x) {
            const Taps& c = (*columns)[x];
            const float* d = down[x & 1].data() - first;
            float sum = 0;
            for (int i = 0; i < Taps::kCount; ++i)
                sum += c.weight[i] * d[c.index[i]];
            signal[x] = sum;
        }
    };
}

} // namespace standin
