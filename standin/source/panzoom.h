// The slow pan and zoom that a clip made from a single picture shows it with, so that its frames differ.
#pragma once

#include "source/sensorsites.h"

#include <cstdint>
#include <vector>

namespace standin
{

// A picture's noise-free sensor signal per channel (counts above black), width x height, row-major.
struct SignalPlanes {
    uint32_t width = 0, height = 0;
    std::vector<float> plane[3];
};

// The part of the picture one frame shows: clip pixel (x, y) has its centre at picture position
// (left + (x + 0.5) step, top + (y + 0.5) step), in picture pixels from the top left corner.
struct View {
    double left = 0, top = 0, step = 1;
};

// Frame 0 shows the largest centred part of the picture with the clip's shape; over the clip the view eases
// in to 1 / kZoom of that, drifting right and up, like a camera slowly pushing in. A clip of the picture's
// own size thus starts on the picture pixel for pixel.
class PanZoom
{
public:
    static constexpr double kZoom = 1.15;

    PanZoom(uint32_t pictureWidth, uint32_t pictureHeight, uint32_t clipWidth, uint32_t clipHeight,
            uint64_t frameCount);
    View view(uint64_t index) const;

private:
    double pictureWidth_, pictureHeight_, baseWidth_, baseHeight_;
    uint32_t clipWidth_;
    uint64_t frameCount_;
};

// The rows of a frame clipWidth sites wide that shows view of planes: each site samples its channel's plane
// at its centre through a three-lobed Lanczos kernel (edges held), which reads a picture pixel alone where the
// site's centre falls on it. planes must outlive the rows.
SignalRow viewRows(const SignalPlanes& planes, const View& view, uint32_t clipWidth);

} // namespace standin
