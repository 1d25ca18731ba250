// Whether the simulated CUDA device exists (BRAW_STANDIN_CUDA set) and its name.
#pragma once

#include <QString>

#include <optional>

namespace standin
{

// The device's name when BRAW_STANDIN_CUDA is set (an empty value: a device without a name), read at each
// call; nothing when it is unset.
std::optional<QString> cudaDeviceName();

} // namespace standin
