// The simulated CUDA device's presence.
#include "sdk/cudasimulation.h"

#include <cstdlib>

namespace standin
{

std::optional<QString> cudaDeviceName()
{
    const char* name = std::getenv("BRAW_STANDIN_CUDA");
    if (!name)
        return std::nullopt;
    return QString::fromUtf8(name);
}

} // namespace standin
