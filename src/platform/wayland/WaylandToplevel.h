// An ordinary window of the desktop (xdg_toplevel): title, the program's id, a fixed or
// minimum size, an owner, the frame the compositor draws where it offers one (xdg-decoration)
// or else the program's own (WaylandFrame), and what the compositor says of it: activated,
// asked to close.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/wayland/WaylandDisplay.h"
#include "platform/wayland/WaylandFrame.h"
#include "platform/wayland/WaylandSurfaceContents.h"

struct xdg_surface;
struct xdg_toplevel;
struct zxdg_toplevel_decoration_v1;
struct zxdg_exported_v2;

namespace plat {

class WaylandToplevel {
public:
    struct Style {
        std::string title;  // UTF-8
        std::string appId = "tintorel";
        TSize size;     // the client area, in pixels (WaylandOutputs::PixelScale)
        TSize minSize;  // a resizable window's smallest; empty: the size is fixed
        WaylandToplevel* owner = nullptr;
        bool fullscreen = false;  // the whole output, above the desktop's panels
        // The program draws the frame, with these buttons, in these fonts (GNOME); none: the
        // desktop draws it or the window has none.
        std::optional<WaylandFrame::Buttons> frame;
        FontEngine* fonts = nullptr;
    };

    WaylandToplevel(WaylandDisplay& display, const Style& style);
    ~WaylandToplevel();
    WaylandToplevel(const WaylandToplevel&) = delete;
    WaylandToplevel& operator=(const WaylandToplevel&) = delete;

    void Show();
    void Hide();
    bool Shown() const { return toplevel_ != nullptr; }
    bool Mapped() const { return mapped_; }  // the compositor has configured it
    void SetTitle(const std::string& utf8);
    // A new size of the client area.
    void Resize(TSize client);
    bool Activated() const { return activated_; }
    // The compositor draws the frame; false where the program has to.
    bool FramedByDesktop() const { return serverFrame_; }
    wl_surface* Surface() const { return surface_; }  // the client area's
    // The program's own frame's surface while it is shown, and a pointer event on it (the
    // seat for a move by the caption).
    wl_surface* FrameSurface() const { return frame_ ? frame_->Surface() : nullptr; }
    void FrameInput(const SeatEvent& e, wl_seat* seat);
    // A handle by which another program (the desktop portal's dialog) can make its window a
    // child of this one (xdg-foreign), valid while the window is shown; empty where the
    // compositor offers no export or the window is hidden.
    std::string ExportHandle();
    WaylandSurfaceContents& Contents() { return contents_; }

    std::function<void(bool)> onActivated;  // the activated state changed
    std::function<void()> onClose;          // the close button of the frame, or the desktop's

private:
    static void SurfaceConfigure(void* data, xdg_surface* surface, std::uint32_t serial);
    static void ToplevelConfigure(void* data, xdg_toplevel*, std::int32_t w, std::int32_t h, wl_array* states);
    static void ToplevelClose(void* data, xdg_toplevel*);
    static void Exported(void* data, zxdg_exported_v2*, const char* handle);
    static void DecorationConfigure(void* data, zxdg_toplevel_decoration_v1*, std::uint32_t mode);
    // The surface with the xdg role: the frame's where the program draws one.
    wl_surface* RoleSurface() const { return frame_ ? frame_->Surface() : surface_; }
    void SetSizeLimits();
    void DrawFrame();

    WaylandDisplay& display_;
    Style style_;
    wl_surface* surface_;
    WaylandSurfaceContents contents_;
    xdg_surface* xdgSurface_ = nullptr;
    xdg_toplevel* toplevel_ = nullptr;
    std::unique_ptr<WaylandFrame> frame_;
    zxdg_toplevel_decoration_v1* decoration_ = nullptr;
    zxdg_exported_v2* exported_ = nullptr;
    std::string handle_;
    bool mapped_ = false;
    bool activated_ = false, pendingActivated_ = false;
    bool serverFrame_ = false;
};

}  // namespace plat
