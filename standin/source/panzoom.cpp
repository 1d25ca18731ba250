// The eased push-in over a picture and the bilinear sampling of its signal planes.
#include "panzoom.h"

#include <algorithm>
#include <cmath>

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

SignalRow viewRows(const SignalPlanes& planes, const View& view, uint32_t clipWidth)
{
    return [&planes, view, clipWidth](uint32_t y, float* signal) {
        const uint32_t w = planes.width, h = planes.height;
        const double v = std::clamp(view.top + (y + 0.5) * view.step - 0.5, 0.0, double(h - 1));
        const uint32_t row0 = uint32_t(v), row1 = std::min(row0 + 1, h - 1);
        const float fy = float(v - row0);
        for (uint32_t x = 0; x < clipWidth; ++x) {
            const float* plane = planes.plane[siteChannel(x, y)].data();
            const double u = std::clamp(view.left + (x + 0.5) * view.step - 0.5, 0.0, double(w - 1));
            const uint32_t col0 = uint32_t(u), col1 = std::min(col0 + 1, w - 1);
            const float fx = float(u - col0);
            const float* top = plane + size_t(row0) * w;
            const float* bottom = plane + size_t(row1) * w;
            const float upper = top[col0] + (top[col1] - top[col0]) * fx;
            const float lower = bottom[col0] + (bottom[col1] - bottom[col0]) * fx;
            signal[x] = upper + (lower - upper) * fy;
        }
    };
}

} // namespace standin
