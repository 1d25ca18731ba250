// Camera-to-gamut matrices built as saturations about the luma axis.
#include "develop/gamut.h"

namespace standin
{

namespace
{

struct GamutEntry {
    const char* contains;
    double saturation;
};

// The search is case-sensitive and runs in this order, so a name containing two of these strings
// takes the earlier entry.
const GamutEntry kGamuts[] = {{"709", 1.40}, {"P3", 1.25}, {"2020", 1.15}, {"AP1", 1.05}, {"AP0", 0.90}};
const double kLuma[3] = {0.2126, 0.7152, 0.0722};

} // namespace

double gamutSaturation(const std::string& gamut)
{
    for (const GamutEntry& entry : kGamuts)
        if (gamut.find(entry.contains) != std::string::npos)
            return entry.saturation;
    return 1.0;
}

GamutMatrix gamutMatrix(const std::string& gamut)
{
    const double s = gamutSaturation(gamut);
    GamutMatrix matrix;
    // For s = 1.40 the red row is about 1.315, -0.286, -0.029, so strong colours can go below 0; s
    // = 1 gives the exact identity.
    for (int row = 0; row < 3; ++row)
        for (int col = 0; col < 3; ++col)
            matrix.m[row][col] = float((1 - s) * kLuma[col] + (row == col ? s : 0.0));
    return matrix;
}

} // namespace standin
