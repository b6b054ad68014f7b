// The frame the program draws round a toplevel where the desktop draws none (GNOME offers no
// xdg-decoration): a caption bar with the window's caption and the buttons its border style
// allows (close; minimise where the style has it), and a thin border. The frame is the
// toplevel's own surface, the one with the xdg role; the client area is a subsurface of it
// at a fixed place, so that what the program draws there and the pointer over it keep the
// client's coordinates. Sizes are in the program's pixels (WaylandOutputs::PixelScale).
#pragma once

#include <string>

#include "platform/wayland/WaylandDisplay.h"
#include "platform/wayland/WaylandSurfaceContents.h"

struct wl_subsurface;

namespace plat {

struct SeatEvent;

class WaylandFrame {
public:
    struct Buttons {
        bool close = true, minimize = false;
    };
    // What a press or release on the frame asks of the window.
    enum class Action { None, Move, Close, Minimize };

    // The frame's widths round a client area at the given scale: left, top, right, bottom.
    static TRect Insets(double scale);

    // Makes client a subsurface of a new surface, the frame's.
    WaylandFrame(WaylandDisplay& display, FontEngine& fonts, wl_surface* client, Buttons buttons);
    ~WaylandFrame();
    WaylandFrame(const WaylandFrame&) = delete;
    WaylandFrame& operator=(const WaylandFrame&) = delete;

    wl_surface* Surface() const { return surface_; }
    TRect Insets() const { return insets_; }
    // The whole frame's size round a client area of that size.
    TSize Outer(TSize client) const;

    // Draws the frame round a client area of that size, with the caption in the colours of an
    // active or inactive window; it shows with the next Commit().
    void Draw(TSize client, const std::string& caption, bool active);
    // Commits become possible with the toplevel's first configure.
    void SetMapped(bool mapped);
    void Commit();

    // A pointer event on Surface(), in its pixels.
    Action Pointer(const SeatEvent& e);

private:
    enum class Part { None, Caption, Close, Minimize };
    Part At(TPoint p) const;
    TRect ButtonRect(Part button) const;
    void DrawButtons();

    FontEngine& fonts_;
    Buttons buttons_;
    double scale_;
    TRect insets_;
    wl_surface* surface_;
    wl_subsurface* client_;
    WaylandSurfaceContents contents_;
    PixelBuffer pixels_;
    bool active_ = false;
    Part pressed_ = Part::None;  // a button held down since its press
    Part over_ = Part::None;     // where the pointer is
};

}  // namespace plat
