// One wl_shm buffer in a memfd of its own, mapped into the program: 32-bit pixels, rows
// top-down. Busy from the commit that shows it until the compositor releases it; its pixels
// may be written only while it is not busy.
#pragma once

#include <wayland-client.h>

#include <cstdint>
#include <functional>
#include <memory>

#include "platform/Platform.h"

namespace plat {

class WaylandShmBuffer {
public:
    // nullptr when no memory or shm pool could be had. stride in bytes; 0: width * 4.
    static std::unique_ptr<WaylandShmBuffer> Create(wl_shm* shm, TSize size,
                                                    std::uint32_t format = WL_SHM_FORMAT_XRGB8888,
                                                    std::int32_t stride = 0);
    ~WaylandShmBuffer();
    WaylandShmBuffer(const WaylandShmBuffer&) = delete;
    WaylandShmBuffer& operator=(const WaylandShmBuffer&) = delete;

    wl_buffer* Buffer() const { return buffer_; }
    TSize Size() const { return size_; }
    std::int32_t Stride() const { return stride_; }  // bytes
    std::uint32_t Format() const { return format_; }
    std::uint32_t* Row(std::int32_t y) {
        return reinterpret_cast<std::uint32_t*>(static_cast<std::uint8_t*>(data_) + std::size_t(y) * stride_);
    }
    const std::uint32_t* Row(std::int32_t y) const { return const_cast<WaylandShmBuffer*>(this)->Row(y); }

    // Attaches the buffer to the surface for its next commit; busy from now until released.
    void AttachTo(wl_surface* surface);
    // A buffer that the compositor fills (a screen copy) is busy until it says it is done.
    void SetBusy(bool busy) { busy_ = busy; }
    bool Busy() const { return busy_; }
    // Called when the compositor releases the buffer.
    void OnRelease(std::function<void()> released) { released_ = std::move(released); }

private:
    WaylandShmBuffer() = default;
    static void Release(void* data, wl_buffer*);

    wl_buffer* buffer_ = nullptr;
    void* data_ = nullptr;
    std::size_t bytes_ = 0;
    TSize size_;
    std::int32_t stride_ = 0;
    std::uint32_t format_ = 0;
    bool busy_ = false;
    std::function<void()> released_;
};

}  // namespace plat
