// Measuring a device buffer by the reads it allows.
#include "tests/standin/support/devicebuffers.h"

#include "sdk/devicememory.h"

#include <algorithm>
#include <cstdint>
#include <vector>

namespace standin
{

size_t deviceBufferSize(const void* handle)
{
    // A read succeeds exactly when handle is a live buffer and asks for no more bytes than it holds.
    std::vector<uint8_t> host;
    auto holds = [&](size_t bytes) {
        host.resize(std::max<size_t>(bytes, 1));
        return DeviceBuffer::read(handle, host.data(), bytes);
    };
    if (!holds(0))
        return 0;
    size_t fits = 0, tooMany = 1;
    while (holds(tooMany)) {
        fits = tooMany;
        tooMany *= 2;
    }
    while (tooMany - fits > 1) {
        const size_t middle = fits + (tooMany - fits) / 2;
        (holds(middle) ? fits : tooMany) = middle;
    }
    return fits;
}

} // namespace standin
