#include "platform/wayland/WaylandLayerSurface.h"

#include "layer-shell-client-protocol.h"

namespace plat {

WaylandLayerSurface::WaylandLayerSurface(WaylandDisplay& display, std::string nameSpace, Look look)
    : display_(display),
      nameSpace_(std::move(nameSpace)),
      surface_(wl_compositor_create_surface(display.Compositor())),
      contents_(display, surface_, look != Look::Opaque),
      clear_(look == Look::Clear) {}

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
    if (p.size.cx > 0 && p.size.cy > 0) contents_.Resize(p.size);
    const WaylandOutputs& o = display_.Outputs();
    zwlr_layer_surface_v1_set_size(layer_, o.ToLogical(p.size.cx), o.ToLogical(p.size.cy));
    zwlr_layer_surface_v1_set_anchor(layer_, p.anchor);
    zwlr_layer_surface_v1_set_margin(layer_, o.ToLogical(p.marginTop), o.ToLogical(p.marginRight),
                                     o.ToLogical(p.marginBottom), o.ToLogical(p.marginLeft));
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

TSize WaylandLayerSurface::Size() const {
    // A surface of a size of its own keeps it: the compositor's is the same in its units.
    if (placement_.size.cx > 0 && placement_.size.cy > 0 && Configured()) return placement_.size;
    return {display_.Outputs().ToPixels(configured_.cx), display_.Outputs().ToPixels(configured_.cy)};
}

void WaylandLayerSurface::Hide() {
    if (!layer_) return;
    contents_.SetMapped(false);
    zwlr_layer_surface_v1_destroy(layer_);
    layer_ = nullptr;
    wl_surface_attach(surface_, nullptr, 0, 0);
    wl_surface_commit(surface_);
    contents_.Release();
    configured_ = {};
}

void WaylandLayerSurface::Configure(void* data, zwlr_layer_surface_v1* layer, std::uint32_t serial, std::uint32_t w,
                                    std::uint32_t h) {
    auto* s = static_cast<WaylandLayerSurface*>(data);
    zwlr_layer_surface_v1_ack_configure(layer, serial);
    s->configured_ = {static_cast<std::int32_t>(w), static_cast<std::int32_t>(h)};
    if (s->clear_ && s->display_.Viewporter()) {
        s->contents_.Resize({1, 1});
        s->contents_.StretchTo(s->configured_);
    } else {
        s->contents_.Resize(s->Size());
    }
    if (s->clear_) {
        const TSize size = s->contents_.Size();
        s->contents_.Present(PixelBuffer(size.cx, size.cy, 0), {0, 0, size.cx, size.cy}, {0, 0});
    }
    s->contents_.SetMapped(true);
    s->contents_.Commit();
}

void WaylandLayerSurface::OnClosed(void* data, zwlr_layer_surface_v1*) {
    auto* s = static_cast<WaylandLayerSurface*>(data);
    s->closed_ = true;
    s->Hide();
}

}  // namespace plat
