// The size of a simulated device buffer, found through the copies the SDK library makes.
#pragma once

#include <cstddef>

namespace standin
{

// The size of the live device buffer behind handle; 0 when it is none.
size_t deviceBufferSize(const void* handle);

} // namespace standin
