// Grabs of the keyboard and the pointer: the full-screen popup's grab of both, and the
// pointer capture of a window (all pointer events to it, as SetCapture on Windows).
#pragma once

// First: X11's macros (None, Status, Success ...) would break its names.
#include "platform/Platform.h"

#include <X11/Xlib.h>

namespace plat {

class X11Grabs {
public:
    explicit X11Grabs(Display* dpy) : dpy_(dpy) {}

    // Takes the keyboard and the pointer for w, trying up to attempts times 10 ms apart while
    // another client still holds them; true when the keyboard is ours.
    bool GrabInput(Window w, int attempts);
    // Gives both back if w holds them; true when it did.
    bool ReleaseInput(Window w);

    bool Capture(Window w);
    void ReleaseCapture();
    Window Captured() const { return capture_; }

private:
    Display* dpy_;
    Window grabbed_ = 0, capture_ = 0;
};

}  // namespace plat
