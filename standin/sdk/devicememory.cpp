// The registry of live device buffers.
#include "sdk/devicememory.h"

#include <atomic>
#include <cstring>
#include <map>
#include <mutex>

namespace standin
{

namespace
{

std::mutex& registryLock()
{
    static std::mutex lock;
    return lock;
}

// Non-owning pointers: an entry exists from the end of a buffer's constructor to its destructor,
// and each access holds registryLock().
std::map<uintptr_t, DeviceBuffer*>& registry()
{
    static std::map<uintptr_t, DeviceBuffer*> buffers;
    return buffers;
}

// High bit set: outside the canonical address range, so any dereference faults.
uintptr_t newHandle()
{
    // The counter makes handles distinct and 65536 apart: 0x8000000000010000, then
    // 0x8000000000020000.
    static std::atomic<uintptr_t> next{1};
    return (uintptr_t(1) << 63) | (next.fetch_add(1) << 16);
}

} // namespace

DeviceBuffer::DeviceBuffer(size_t bytes) : memory(bytes, 0)
{
    const uintptr_t key = newHandle();
    deviceHandle = reinterpret_cast<void*>(key);
    std::lock_guard<std::mutex> guard(registryLock());
    registry()[key] = this;
}

DeviceBuffer::~DeviceBuffer()
{
    // Runs before the memory member is destroyed, so a copy in progress finishes first and a later
    // one no longer finds the handle.
    std::lock_guard<std::mutex> guard(registryLock());
    registry().erase(reinterpret_cast<uintptr_t>(deviceHandle));
}

DeviceBuffer* DeviceBuffer::find(const void* handle)
{
    const auto found = registry().find(reinterpret_cast<uintptr_t>(handle));
    return found == registry().end() ? nullptr : found->second;
}

bool DeviceBuffer::read(const void* handle, void* host, size_t bytes)
{
    // Held through the copy, so the buffer cannot be destroyed under memcpy.
    std::lock_guard<std::mutex> guard(registryLock());
    DeviceBuffer* buffer = find(handle);
    if (!buffer || bytes > buffer->size())
        return false;
    std::memcpy(host, buffer->data(), bytes);
    return true;
}

bool DeviceBuffer::write(void* handle, const void* host, size_t bytes)
{
    std::lock_guard<std::mutex> guard(registryLock());
    DeviceBuffer* buffer = find(handle);
    // A copy starts at the buffer's beginning: for a buffer of 1024 bytes, 1024 passes and 1025
    // fails.
    if (!buffer || bytes > buffer->size())
        return false;
    std::memcpy(buffer->data(), host, bytes);
    return true;
}

} // namespace standin
