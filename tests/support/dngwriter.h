// A minimal DNG (a little-endian TIFF with one uncompressed CFA image and the DNG tags LibRaw needs), for
// tests that read a camera raw file they wrote themselves.
#pragma once

#include <QString>

#include <cstdint>
#include <vector>

namespace testsupport
{

struct DngPicture {
    uint32_t width = 0, height = 0;
    std::vector<uint16_t> values; // row-major, one per photosite
    // The colours of the 2x2 pattern from the top left, row by row: 0 red, 1 green, 2 blue.
    uint8_t pattern[4] = {0, 1, 1, 2};
    uint32_t blackLevel = 0, whiteLevel = 65535;
    QString make, model;
    double asShotNeutral[3] = {1, 1, 1};                   // 0: left out
    double exposureTime = 0, fNumber = 0, focalLength = 0; // 0: left out
    uint16_t iso = 0;                                      // 0: left out
};

// False when the file cannot be written.
bool writeDng(const QString& path, const DngPicture& picture);

} // namespace testsupport
