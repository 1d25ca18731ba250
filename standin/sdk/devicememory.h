// Simulated device memory: host allocations the program can reach only through the resource manager.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace standin
{

// A buffer "on the device". Its handle is an address the host cannot dereference (non-canonical on x86_64),
// so a program that reads a device resource directly instead of copying it crashes at once.
class DeviceBuffer
{
public:
    explicit DeviceBuffer(size_t bytes); // zero-filled
    ~DeviceBuffer();
    DeviceBuffer(const DeviceBuffer&) = delete;
    DeviceBuffer& operator=(const DeviceBuffer&) = delete;

    void* handle() const { return deviceHandle; }
    size_t size() const { return memory.size(); }
    // Host-side access for the stand-in's own code that fills the buffer.
    uint8_t* data() { return memory.data(); }

    // Copies between a device buffer and host memory; false (nothing copied) when the handle is no live
    // device buffer or bytes exceeds its size.
    static bool read(const void* handle, void* host, size_t bytes);
    static bool write(void* handle, const void* host, size_t bytes);

private:
    static DeviceBuffer* find(const void* handle); // with the registry locked

    std::vector<uint8_t> memory;
    void* deviceHandle = nullptr;
};

} // namespace standin
