/*
 * Drives an xdg_toplevel window over a client-area surface whose pixels WaylandSurfaceContents
 * keeps. Show creates the role objects, on the frame surface when the program draws its own frame.
 * It sets title, id, parent, and either fullscreen or the size limits, asks for server-side
 * decoration and commits with no buffer. The first SurfaceConfigure then maps and commits the
 * contents and draws the frame. ToplevelConfigure only collects the activated state, which the
 * following SurfaceConfigure applies. Hide tears down the role objects, unmaps the surface and
 * drops the pixels, and the destructor calls it before destroying the surface.
 */
#include "platform/wayland/WaylandToplevel.h"

#include "platform/wayland/WaylandSeat.h"

#include "xdg-decoration-client-protocol.h"
#include "xdg-foreign-client-protocol.h"
#include "xdg-shell-client-protocol.h"

namespace plat {

WaylandToplevel::WaylandToplevel(WaylandDisplay& display, const Style& style)
    : display_(display),
      style_(style),
      surface_(wl_compositor_create_surface(display.Compositor())),
      contents_(display, surface_) {
    contents_.Resize(style_.size);
}

WaylandToplevel::~WaylandToplevel() {
    Hide();
    wl_surface_destroy(surface_);
}

void WaylandToplevel::Show() {
    if (toplevel_) return;
    // The frame must exist before the xdg_surface is made, because RoleSurface then returns the
    // frame's surface.
    if (style_.frame && style_.fonts && display_.Subcompositor())
        frame_ = std::make_unique<WaylandFrame>(display_, *style_.fonts, surface_, *style_.frame);
    xdgSurface_ = xdg_wm_base_get_xdg_surface(display_.WmBase(), RoleSurface());
    static const xdg_surface_listener surfaceListener = {SurfaceConfigure};
    xdg_surface_add_listener(xdgSurface_, &surfaceListener, this);
    toplevel_ = xdg_surface_get_toplevel(xdgSurface_);
    // Bound at version 3: no bounds or capabilities events.
    static const xdg_toplevel_listener toplevelListener = {.configure = ToplevelConfigure,
                                                           .close = ToplevelClose,
                                                           .configure_bounds = nullptr,
                                                           .wm_capabilities = nullptr};
    xdg_toplevel_add_listener(toplevel_, &toplevelListener, this);
    xdg_toplevel_set_title(toplevel_, style_.title.c_str());
    xdg_toplevel_set_app_id(toplevel_, style_.appId.c_str());
    // The owner becomes parent only if it is shown at this moment.
    if (style_.owner && style_.owner->toplevel_) xdg_toplevel_set_parent(toplevel_, style_.owner->toplevel_);
    if (style_.fullscreen)
        xdg_toplevel_set_fullscreen(toplevel_, nullptr);
    else
        SetSizeLimits();
    if (display_.Decorations()) {
        decoration_ = zxdg_decoration_manager_v1_get_toplevel_decoration(display_.Decorations(), toplevel_);
        static const zxdg_toplevel_decoration_v1_listener decorationListener = {DecorationConfigure};
        zxdg_toplevel_decoration_v1_add_listener(decoration_, &decorationListener, this);
        zxdg_toplevel_decoration_v1_set_mode(decoration_, ZXDG_TOPLEVEL_DECORATION_V1_MODE_SERVER_SIDE);
    }
    // This commit carries no buffer; it asks for the first configure, and the contents stay
    // unmapped and uncommitted until it arrives.
    wl_surface_commit(RoleSurface());
}

// The size limits, with the program's frame where it has one.
void WaylandToplevel::SetSizeLimits() {
    const WaylandOutputs& o = display_.Outputs();
    auto outer = [&](TSize client) { return frame_ ? frame_->Outer(client) : client; };
    // Both limits include the program's frame when there is one; with no minSize the minimum and
    // the maximum are both the size, which fixes it.
    const TSize least = outer(style_.minSize.cx > 0 ? style_.minSize : style_.size), size = outer(style_.size);
    xdg_toplevel_set_min_size(toplevel_, o.ToLogical(least.cx), o.ToLogical(least.cy));
    if (style_.minSize.cx <= 0) xdg_toplevel_set_max_size(toplevel_, o.ToLogical(size.cx), o.ToLogical(size.cy));
}

void WaylandToplevel::DrawFrame() {
    if (!frame_) return;
    frame_->Draw(style_.size, style_.title, activated_);
    // The window's extent goes with the frame's picture (mutter refuses one larger than the
    // surface it comes with).
    const WaylandOutputs& o = display_.Outputs();
    const TSize outer = frame_->Outer(style_.size);
    xdg_surface_set_window_geometry(xdgSurface_, 0, 0, o.ToLogical(outer.cx), o.ToLogical(outer.cy));
    frame_->Commit();
}

void WaylandToplevel::Resize(TSize client) {
    if (client == style_.size) return;
    style_.size = client;
    contents_.Resize(client);
    // A hidden window gets its limits at Show, and a fullscreen one gets no limits or frame
    // geometry here.
    if (!toplevel_ || style_.fullscreen) return;
    SetSizeLimits();
    DrawFrame();
}

void WaylandToplevel::FrameInput(const SeatEvent& e, wl_seat* seat) {
    if (!frame_ || !toplevel_) return;
    switch (frame_->Pointer(e)) {
        case WaylandFrame::Action::Move:
            // The move is tied to the serial of the pointer event that started it, and is skipped
            // without a seat.
            if (seat) xdg_toplevel_move(toplevel_, seat, e.serial);
            break;
        case WaylandFrame::Action::Minimize: xdg_toplevel_set_minimized(toplevel_); break;
        case WaylandFrame::Action::Close:
            if (onClose) onClose();
            break;
        case WaylandFrame::Action::None: break;
    }
}

void WaylandToplevel::Hide() {
    if (!toplevel_) return;
    contents_.SetMapped(false);
    // The export dies with the role, so handle_ is cleared and ExportHandle makes a new one after
    // the next Show.
    if (exported_) zxdg_exported_v2_destroy(exported_);
    exported_ = nullptr;
    handle_.clear();
    if (decoration_) zxdg_toplevel_decoration_v1_destroy(decoration_);
    xdg_toplevel_destroy(toplevel_);
    xdg_surface_destroy(xdgSurface_);
    decoration_ = nullptr;
    toplevel_ = nullptr;
    xdgSurface_ = nullptr;
    // Attaching no buffer and committing unmaps the client surface.
    wl_surface_attach(surface_, nullptr, 0, 0);
    wl_surface_commit(surface_);
    frame_.reset();
    contents_.Release();
    mapped_ = false;
    serverFrame_ = false;
    // No configure comes after this, so the loss of activation is reported here.
    if (activated_) {
        activated_ = false;
        if (onActivated) onActivated(false);
    }
}

void WaylandToplevel::SetTitle(const std::string& utf8) {
    style_.title = utf8;
    if (toplevel_) xdg_toplevel_set_title(toplevel_, utf8.c_str());
    if (mapped_) DrawFrame();
}

void WaylandToplevel::ToplevelConfigure(void* data, xdg_toplevel*, std::int32_t, std::int32_t, wl_array* states) {
    auto* t = static_cast<WaylandToplevel*>(data);
    t->pendingActivated_ = false;
    const auto* s = static_cast<const std::uint32_t*>(states->data);
    // states is an array of uint32 values; the result waits in pendingActivated_ until the
    // matching SurfaceConfigure.
    for (std::size_t i = 0; i < states->size / sizeof *s; ++i)
        if (s[i] == XDG_TOPLEVEL_STATE_ACTIVATED) t->pendingActivated_ = true;
}

void WaylandToplevel::SurfaceConfigure(void* data, xdg_surface* surface, std::uint32_t serial) {
    auto* t = static_cast<WaylandToplevel*>(data);
    // Acknowledged first, so the commits made below answer this configure.
    xdg_surface_ack_configure(surface, serial);
    // The program's windows keep their size: the one asked of a fixed window is its own.
    const bool first = !t->mapped_;
    if (first) {
        t->mapped_ = true;
        t->contents_.SetMapped(true);
        t->contents_.Commit();
        if (t->frame_) t->frame_->SetMapped(true);
    }
    // Compared only after the first-map work, so the first configure with activation both maps the
    // window and reports it.
    const bool changed = t->pendingActivated_ != t->activated_;
    t->activated_ = t->pendingActivated_;
    // The frame's commit maps the window: the client area's first frame has gone before it.
    if (first || changed) t->DrawFrame();
    if (changed && t->onActivated) t->onActivated(t->activated_);
}

void WaylandToplevel::ToplevelClose(void* data, xdg_toplevel*) {
    auto* t = static_cast<WaylandToplevel*>(data);
    if (t->onClose) t->onClose();
}

std::string WaylandToplevel::ExportHandle() {
    if (!toplevel_ || !display_.Exporter()) return {};
    if (!exported_) {
        exported_ = zxdg_exporter_v2_export_toplevel(display_.Exporter(), RoleSurface());
        static const zxdg_exported_v2_listener listener = {Exported};
        zxdg_exported_v2_add_listener(exported_, &listener, this);
    }
    // Blocks, dispatching events, for up to a second until Exported arrives; it returns empty if
    // none comes in time, and later calls return the stored handle at once.
    display_.DispatchUntil([&] { return !handle_.empty(); }, WaylandDisplay::Clock::now() + std::chrono::seconds(1));
    return handle_;
}

void WaylandToplevel::Exported(void* data, zxdg_exported_v2*, const char* handle) {
    static_cast<WaylandToplevel*>(data)->handle_ = handle;
}

void WaylandToplevel::DecorationConfigure(void* data, zxdg_toplevel_decoration_v1*, std::uint32_t mode) {
    // Any mode other than server-side, e.g. client-side, leaves serverFrame_ false, so the
    // program's own frame is needed.
    static_cast<WaylandToplevel*>(data)->serverFrame_ = mode == ZXDG_TOPLEVEL_DECORATION_V1_MODE_SERVER_SIDE;
}

}  // namespace plat
