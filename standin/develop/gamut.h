// The camera-to-gamut matrices: from the sensor's white-balanced colour to the colour space a gamut names.
#pragma once

#include <string>

namespace standin
{

struct GamutMatrix {
    float m[3][3];
};

// The sensor's own gamut ("Blackmagic Design" and any name not recognised) is the identity. Narrower gamuts
// are a saturation about the luma axis, out = Y + s * (in - Y) per channel with Y = 0.2126 R + 0.7152 G +
// 0.0722 B: every row sums to 1, so neutral colours stay neutral. s by the name's contents (first match):
// "709" 1.40, "P3" 1.25, "2020" 1.15, "AP1" 1.05, "AP0" 0.90.
GamutMatrix gamutMatrix(const std::string& gamut);
double gamutSaturation(const std::string& gamut);

} // namespace standin
