// Double buffering for one surface: hands out a buffer of the asked size that the compositor
// is not reading, reusing a released one, and makes at most two. Buffers of an older size go
// once they are released.
#pragma once

#include <memory>
#include <vector>

#include "platform/wayland/WaylandShmBuffer.h"

namespace plat {

class WaylandBufferPair {
public:
    explicit WaylandBufferPair(wl_shm* shm) : shm_(shm) {}

    // A buffer not busy, of that size; nullptr while both are busy or none can be made.
    WaylandShmBuffer* Next(TSize size);
    std::size_t Count() const { return buffers_.size(); }

private:
    wl_shm* shm_;
    std::vector<std::unique_ptr<WaylandShmBuffer>> buffers_;
};

}  // namespace plat
