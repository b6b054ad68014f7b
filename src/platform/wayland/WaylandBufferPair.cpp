/*
 * Picks the buffer for the next frame. Released buffers of another size are dropped, and a
 * released buffer of the right size is reused. A new one is made only while fewer than two exist.
 */
#include "platform/wayland/WaylandBufferPair.h"

#include <algorithm>

namespace plat {

WaylandShmBuffer* WaylandBufferPair::Next(TSize size) {
    std::erase_if(buffers_, [&](const auto& b) { return !b->Busy() && b->Size() != size; });
    for (auto& b : buffers_)
        if (!b->Busy()) return b.get();
    if (buffers_.size() >= 2) return nullptr;
    auto made = WaylandShmBuffer::Create(shm_, size, format_);
    if (!made) return nullptr;
    made->OnRelease(released_);
    buffers_.push_back(std::move(made));
    return buffers_.back().get();
}

}  // namespace plat
