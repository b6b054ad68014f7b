// What the backend knows of one of its top-level windows.
#pragma once

// First: X11's macros (None, Status, Success ...) would break its names.
#include "platform/Platform.h"

#include <X11/Xlib.h>

#include <chrono>
#include <optional>

namespace plat {

// The window manager's frame around the client, in pixels.
struct X11Extents {
    std::int32_t left = 0, right = 0, top = 0, bottom = 0;
    bool operator==(const X11Extents&) const = default;
};

struct X11Window {
    Window xid = 0;
    WindowProc* proc = nullptr;
    FrameKind frame = FrameKind::Single;
    bool managed = true;  // framed by the window manager (not override-redirect)
    Window owner = 0;     // no task-bar entry of its own then; a modal dialog blocks it
    bool modal = false;
    std::int32_t clientW = 0, clientH = 0;
    std::int32_t minW = 1, minH = 1;  // the smallest client area of a resizable window
    TPoint outer;                     // outer top-left, screen coordinates
    X11Extents ext;
    bool extentsKnown = false;
    bool visible = false, mapped = false, enabled = true, topmost = false;
    bool reparented = false;
    bool checkPlacement = false;  // the window manager's first placement is still to be checked
    bool unmapPending = false;    // hidden, and the server may not have taken it off the screen yet
    bool grabPending = false;     // shown full screen; takes the input once its first picture is out
    bool grabRetrying = false;    // another client held the keyboard at the last try
    // A framed window shown but not mapped yet: when it was shown and last asked to be mapped.
    std::optional<std::chrono::steady_clock::time_point> mapShown, mapAsked;
    bool mapToldLate = false;  // stderr has said that it does not show
    XIC ic = nullptr;
    // What was presented, kept by the server to put exposed parts back without a repaint.
    Pixmap kept = 0;
    TSize keptSize;
    TRect presented;  // the part of kept (or shared) that has been presented
    // Or a picture in shared memory that was presented from, which the server reads again for
    // an exposure while it lives: client = its pixel + sharedOrigin.
    const std::uint32_t* shared = nullptr;
    TSize sharedSize;
    TPoint sharedOrigin;
    // The first put after the window was shown: an exposure the server made before that
    // request was handled has been painted over by it.
    unsigned long firstPutSerial = 0;
    TRect firstPut;

    // The frame as far as placement is concerned: none for a window the manager leaves alone.
    X11Extents Frame() const { return managed ? ext : X11Extents{}; }
};

}  // namespace plat
