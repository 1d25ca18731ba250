// Sharing the rows of a picture among the process's workers.
#pragma once

#include <cstdint>
#include <functional>

namespace standin
{

// Calls rows(first, end) for parts of [0, height), each at least minRows rows (one part when height is
// smaller), on up to eight of the stand-in's workers, and returns when every part is done. The parts are
// the same whichever thread runs them, so what rows computes must depend only on the row, never on the part.
void forRowRanges(uint32_t height, uint32_t minRows, const std::function<void(uint32_t first, uint32_t end)>& rows);

} // namespace standin
