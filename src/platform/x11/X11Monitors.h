// The screen as the program sees it: the primary RandR monitor (coordinates are relative to
// its top-left corner), the whole root window, and the text size that the display's DPI asks for.
#pragma once

// First: X11's macros (None, Status, Success ...) would break its names.
#include "platform/Platform.h"

#include <X11/Xlib.h>

#include <optional>

namespace plat {

class X11Monitors {
public:
    X11Monitors(Display* dpy, Window root);  // asks RandR for screen-change events

    // Takes RandR's screen-change events (the layout is read again on next use); false for others.
    bool HandleEvent(XEvent& ev);

    const TRect& Primary();  // root coordinates
    const TRect& RootRect();
    TPoint ToScreen(int rootX, int rootY);

    std::int32_t TextHeight();  // 13 at 96 dpi, after Xft.dpi

private:
    void Refresh();

    Display* dpy_;
    Window root_;
    int randrEvent_ = -1;  // RandR's first event code, -1 without RandR
    bool randrMonitors_ = false;
    TRect primary_, rootRect_;
    bool valid_ = false;
    std::optional<std::int32_t> textHeight_;
};

}  // namespace plat
