// Talking to the window manager: the hints a window carries (EWMH, ICCCM, Motif), its state,
// its frame and placement, the work area, and whether a manager runs at all.
#pragma once

// First: X11's macros (None, Status, Success ...) would break its names.
#include "platform/Platform.h"

#include <X11/Xlib.h>

#include "platform/x11/X11Atoms.h"
#include "platform/x11/X11Monitors.h"
#include "platform/x11/X11Window.h"

namespace plat {

class X11WindowManager {
public:
    X11WindowManager(Display* dpy, Window root, const X11Atoms& atoms, X11Monitors& monitors);

    bool Running();  // an EWMH manager whose check window is alive
    bool Supports(Atom hint);
    TRect WorkArea();  // relative to the primary display

    // The hints of a new window: class, protocols, type, owner, functions, size and icon;
    // transient for transientFor, the owner's X window when the manager frames it.
    void WriteHints(X11Window& w, const WindowDesc& desc, Window transientFor);
    void WriteTitle(Window xid, const std::string& utf8);
    // Asks for the frame's size before the first map; false when the manager cannot tell.
    bool RequestFrameExtents(X11Window& w);
    // Reads _NET_FRAME_EXTENTS; a changed frame of a visible window moves it back inside the
    // work area if it no longer fits there.
    void ReadFrameExtents(X11Window& w);
    // Whether the manager has iconified the window (WM_STATE), rather than another client
    // unmapping it.
    bool Iconic(const X11Window& w);

    // Before a managed window is mapped: its hints, state and place as the manager is to see them.
    void PrepareMap(X11Window& w, bool maximized, bool activate);
    void WriteNormalHints(X11Window& w);
    void Place(X11Window& w);  // moves the client so that the outer rectangle starts at w.outer
    void SetTopmost(X11Window& w, bool on);
    void AssertTopmost(X11Window& w);
    void Activate(X11Window& w);

private:
    void SendState(X11Window& w, bool add, Atom state);
    void WriteState(X11Window& w, bool maximized);
    void SendToRoot(XEvent& ev);

    Display* dpy_;
    Window root_;
    const X11Atoms& atoms_;
    X11Monitors& monitors_;
};

}  // namespace plat
