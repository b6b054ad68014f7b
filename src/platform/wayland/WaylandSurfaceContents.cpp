/*
 * Keeps a program-side copy of a surface's pixels and sends the changed areas to the compositor in
 * a pair of shm buffers, one frame at a time. Present copies into pixels_ and grows damage_.
 * Commit takes a free buffer, brings it up to date through owed_, attaches it, damages and
 * commits, and asks for a frame callback whose FrameDone calls Commit again. The buffer pair's
 * release callback also calls Commit, so a commit that found both buffers busy resumes there.
 */
#include "platform/wayland/WaylandSurfaceContents.h"

#include <algorithm>
#include <cstring>

#include "viewporter-client-protocol.h"

namespace plat {

WaylandSurfaceContents::WaylandSurfaceContents(WaylandDisplay& display, wl_surface* surface, bool translucent)
    : display_(display),
      surface_(surface),
      buffers_(
          display.Shm(), [this] { Commit(); }, translucent ? WL_SHM_FORMAT_ARGB8888 : WL_SHM_FORMAT_XRGB8888) {
    if (display.Viewporter()) viewport_ = wp_viewporter_get_viewport(display.Viewporter(), surface);
}

WaylandSurfaceContents::~WaylandSurfaceContents() {
    if (frame_) wl_callback_destroy(frame_);
    if (viewport_) wp_viewport_destroy(viewport_);
}

void WaylandSurfaceContents::Resize(TSize size) {
    if (size == Size()) return;
    size_ = size;
    // Only size_ changes here; Allocate later makes the copy at this size.
    if (pixels_.Empty()) return;  // released: made at the size when next needed
    PixelBuffer resized(size.cx, size.cy, 0);
    // The overlap of the two sizes is kept: 100x80 to 60x120 copies 60 pixels of each of the first
    // 80 rows and leaves the rest zero.
    for (std::int32_t y = 0; y < std::min(size.cy, pixels_.height); ++y)
        std::memcpy(&resized.at(0, y), &pixels_.at(0, y), std::size_t(std::min(size.cx, pixels_.width)) * 4);
    pixels_ = std::move(resized);
    owed_.clear();
    damage_ = {0, 0, size.cx, size.cy};
}

void WaylandSurfaceContents::Allocate() {
    if (pixels_.Empty() && size_.cx > 0 && size_.cy > 0) {
        pixels_ = PixelBuffer(size_.cx, size_.cy, 0);
        owed_.clear();
        damage_ = {0, 0, size_.cx, size_.cy};
    }
}

void WaylandSurfaceContents::Release() {
    drawn_ = false;
    buffers_.Clear();
    owed_.clear();
    pixels_ = {};
}

void WaylandSurfaceContents::Present(const PixelBuffer& pixels, const TRect& from, TPoint at) {
    Allocate();
    drawn_ = true;
    // from is clipped to the source, moved to at, then clipped to the copy; destination (x, y)
    // reads source (from.left + x - at.x, from.top + y - at.y). E.g. from {10,10,50,50} at {0,0}
    // gives dst {0,0,40,40}, whose row 0 reads source row 10.
    const TRect dst = from.Intersect({0, 0, pixels.width, pixels.height})
                          .Offset(at.x - from.left, at.y - from.top)
                          .Intersect({0, 0, pixels_.width, pixels_.height});
    if (dst.IsEmpty()) return;
    for (std::int32_t y = dst.top; y < dst.bottom; ++y)
        std::memcpy(
            &pixels_.at(dst.left, y),
            pixels.pixels.data() + std::size_t(from.top + y - at.y) * pixels.width + (from.left + dst.left - at.x),
            std::size_t(dst.Width()) * 4);
    damage_ = damage_.Union(dst);
}

void WaylandSurfaceContents::SetMapped(bool mapped) {
    mapped_ = mapped;
    if (mapped) return;
    if (frame_) wl_callback_destroy(frame_);
    frame_ = nullptr;
    owed_.clear();
    damage_ = {0, 0, size_.cx, size_.cy};
}

void WaylandSurfaceContents::Commit() {
    Allocate();
    // An early return keeps damage_, so the next FrameDone, buffer release or Present followed by
    // Commit still sends it.
    if (!mapped_ || !drawn_ || frame_ || damage_.IsEmpty()) return;
    WaylandShmBuffer* b = buffers_.Next(Size());
    if (!b) return;
    // Every listed buffer, b included, now also misses this commit's damage; b gets its owed
    // rectangle, or the whole copy if it was never written, and owes nothing afterwards.
    for (auto& [buffer, owed] : owed_) owed = owed.Union(damage_);
    auto it = owed_.find(b);
    const TRect copy = it == owed_.end() ? TRect{0, 0, pixels_.width, pixels_.height} : it->second;
    for (std::int32_t y = copy.top; y < copy.bottom; ++y)
        std::memcpy(b->Row(y) + copy.left, &pixels_.at(copy.left, y), std::size_t(copy.Width()) * 4);
    owed_[b] = {};
    b->AttachTo(surface_);
    // stretchTo_ applies only when both sides are positive; otherwise the pixel size is converted
    // to logical units.
    const TSize logical = stretchTo_.cx > 0 && stretchTo_.cy > 0 ? stretchTo_
                                                                 : TSize{display_.Outputs().ToLogical(pixels_.width),
                                                                         display_.Outputs().ToLogical(pixels_.height)};
    if (viewport_ && logical != shownAs_) {
        // Unscaled, the surface is the buffer's size: the viewport is left unset.
        if (logical == Size())
            wp_viewport_set_destination(viewport_, -1, -1);
        else
            wp_viewport_set_destination(viewport_, logical.cx, logical.cy);
        shownAs_ = logical;
    }
    // Damage is given in buffer pixels, so the viewport's scaling does not change it.
    wl_surface_damage_buffer(surface_, damage_.left, damage_.top, damage_.Width(), damage_.Height());
    damage_ = {};
    static const wl_callback_listener listener = {FrameDone};
    // Until FrameDone clears frame_, further Commit calls only gather damage.
    frame_ = wl_surface_frame(surface_);
    wl_callback_add_listener(frame_, &listener, this);
    wl_surface_commit(surface_);
}

void WaylandSurfaceContents::FrameDone(void* data, wl_callback* cb, std::uint32_t) {
    auto* s = static_cast<WaylandSurfaceContents*>(data);
    wl_callback_destroy(cb);
    s->frame_ = nullptr;
    s->Commit();
}

}  // namespace plat
