// Block reads of a clip's stored gyroscope samples, as the motion interface hands them out.
#pragma once

#include <cstdint>

namespace standin
{

class ClipFile;

// Writes count samples of stride floats. Sample i is stored sample i modulo the stored count, so a reported
// count above the stored one still reads plausible data; a stride other than the stored size cuts or pads
// with zeros, so the buffer the caller sized from the reported size is never overrun.
// The gyroSampleValue shape replaces one value when its sample lies in the block. False when the stored
// samples cannot be read from the clip.
bool readGyroSamples(const ClipFile& file, uint32_t first, uint32_t count, uint32_t stride, float* buffer);

} // namespace standin
