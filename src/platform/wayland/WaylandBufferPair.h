// Double buffering for one surface: hands out a buffer of the asked size that the compositor
// is not reading, reusing a released one, and makes at most two. Buffers of an older size go
// once they are released.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "platform/wayland/WaylandShmBuffer.h"

namespace plat {

class WaylandBufferPair {
public:
    // released: called when the compositor lets one of the buffers go. format: wl_shm's.
    explicit WaylandBufferPair(wl_shm* shm, std::function<void()> released = {},
                               std::uint32_t format = WL_SHM_FORMAT_XRGB8888)
        : shm_(shm), released_(std::move(released)), format_(format) {}

    // A buffer not busy, of that size; nullptr while both are busy or none can be made.
    WaylandShmBuffer* Next(TSize size);
    std::size_t Count() const { return buffers_.size(); }
    // Lets every buffer go, for a surface that shows nothing now.
    void Clear() { buffers_.clear(); }

private:
    wl_shm* shm_;
    std::function<void()> released_;
    std::uint32_t format_;
    std::vector<std::unique_ptr<WaylandShmBuffer>> buffers_;
};

}  // namespace plat
