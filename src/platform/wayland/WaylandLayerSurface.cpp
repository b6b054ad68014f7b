#include "platform/wayland/WaylandLayerSurface.h"

#include <algorithm>
#include <cstring>

#include "layer-shell-client-protocol.h"

namespace plat {

WaylandLayerSurface::WaylandLayerSurface(WaylandDisplay& display, std::string nameSpace)
    : display_(display), nameSpace_(std::move(nameSpace)), buffers_(display.Shm()) {
    surface_ = wl_compositor_create_surface(display_.Compositor());
}

WaylandLayerSurface::~WaylandLayerSurface() {
    Hide();
    wl_surface_destroy(surface_);
}

void WaylandLayerSurface::Place(const Placement& p) {
    const WaylandOutputs::Output* primary = display_.Outputs().Primary();
    if (!layer_) {
        layer_ =
            zwlr_layer_shell_v1_get_layer_surface(display_.LayerShell(), surface_, primary ? primary->output : nullptr,
                                                  static_cast<std::uint32_t>(p.layer), nameSpace_.c_str());
        static const zwlr_layer_surface_v1_listener listener = {Configure, OnClosed};
        zwlr_layer_surface_v1_add_listener(layer_, &listener, this);
        configured_ = {};
        closed_ = false;
    } else if (p.layer != placement_.layer) {
        zwlr_layer_surface_v1_set_layer(layer_, static_cast<std::uint32_t>(p.layer));
    }
    placement_ = p;
    // A surface of a size of its own can be drawn before the compositor has placed it.
    if (p.size.cx > 0 && p.size.cy > 0) Resize(p.size);
    zwlr_layer_surface_v1_set_size(layer_, p.size.cx, p.size.cy);
    zwlr_layer_surface_v1_set_anchor(layer_, p.anchor);
    zwlr_layer_surface_v1_set_margin(layer_, p.marginTop, p.marginRight, p.marginBottom, p.marginLeft);
    zwlr_layer_surface_v1_set_exclusive_zone(layer_, p.exclusiveZone);
    std::uint32_t keyboard = static_cast<std::uint32_t>(p.keyboard);
    // Before version 4 there is no keyboard on demand; exclusive is the nearest that still
    // lets F1 to F5 reach the window.
    if (p.keyboard == Keyboard::OnDemand && zwlr_layer_surface_v1_get_version(layer_) < 4)
        keyboard = static_cast<std::uint32_t>(Keyboard::Exclusive);
    zwlr_layer_surface_v1_set_keyboard_interactivity(layer_, keyboard);
    // Mapped: the new state goes with the next buffer; not yet: an empty commit asks for the
    // first configure.
    if (!Configured()) wl_surface_commit(surface_);
}

void WaylandLayerSurface::Hide() {
    if (!layer_) return;
    if (frame_) wl_callback_destroy(frame_);
    frame_ = nullptr;
    zwlr_layer_surface_v1_destroy(layer_);
    layer_ = nullptr;
    wl_surface_attach(surface_, nullptr, 0, 0);
    wl_surface_commit(surface_);
    configured_ = {};
}

void WaylandLayerSurface::Configure(void* data, zwlr_layer_surface_v1* layer, std::uint32_t serial, std::uint32_t w,
                                    std::uint32_t h) {
    auto* s = static_cast<WaylandLayerSurface*>(data);
    zwlr_layer_surface_v1_ack_configure(layer, serial);
    s->configured_ = {static_cast<std::int32_t>(w), static_cast<std::int32_t>(h)};
    s->Resize(s->configured_);
    s->Commit();
}

void WaylandLayerSurface::OnClosed(void* data, zwlr_layer_surface_v1*) {
    auto* s = static_cast<WaylandLayerSurface*>(data);
    s->closed_ = true;
    s->Hide();
}

void WaylandLayerSurface::Resize(TSize size) {
    if (size.cx == contents_.width && size.cy == contents_.height) return;
    PixelBuffer resized(size.cx, size.cy, 0);
    for (std::int32_t y = 0; y < std::min(size.cy, contents_.height); ++y)
        std::memcpy(&resized.at(0, y), &contents_.at(0, y), std::size_t(std::min(size.cx, contents_.width)) * 4);
    contents_ = std::move(resized);
    owed_.clear();
    damage_ = {0, 0, size.cx, size.cy};
}

void WaylandLayerSurface::Present(const PixelBuffer& pixels, const TRect& from, TPoint at) {
    const TRect dst = from.Intersect({0, 0, pixels.width, pixels.height})
                          .Offset(at.x - from.left, at.y - from.top)
                          .Intersect({0, 0, contents_.width, contents_.height});
    if (dst.IsEmpty()) return;
    for (std::int32_t y = dst.top; y < dst.bottom; ++y)
        std::memcpy(
            &contents_.at(dst.left, y),
            pixels.pixels.data() + std::size_t(from.top + y - at.y) * pixels.width + (from.left + dst.left - at.x),
            std::size_t(dst.Width()) * 4);
    damage_ = damage_.Union(dst);
}

void WaylandLayerSurface::Commit() {
    if (!Configured() || frame_ || damage_.IsEmpty()) return;
    WaylandShmBuffer* b = buffers_.Next(configured_);
    if (!b) return;
    for (auto& [buffer, owed] : owed_) owed = owed.Union(damage_);
    auto it = owed_.find(b);
    const TRect copy = it == owed_.end() ? TRect{0, 0, configured_.cx, configured_.cy} : it->second;
    for (std::int32_t y = copy.top; y < copy.bottom; ++y)
        std::memcpy(b->Row(y) + copy.left, &contents_.at(copy.left, y), std::size_t(copy.Width()) * 4);
    owed_[b] = {};
    b->AttachTo(surface_);
    wl_surface_damage_buffer(surface_, damage_.left, damage_.top, damage_.Width(), damage_.Height());
    damage_ = {};
    static const wl_callback_listener listener = {FrameDone};
    frame_ = wl_surface_frame(surface_);
    wl_callback_add_listener(frame_, &listener, this);
    wl_surface_commit(surface_);
}

void WaylandLayerSurface::FrameDone(void* data, wl_callback* cb, std::uint32_t) {
    auto* s = static_cast<WaylandLayerSurface*>(data);
    wl_callback_destroy(cb);
    s->frame_ = nullptr;
    s->Commit();
}

}  // namespace plat
