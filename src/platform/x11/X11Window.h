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

// Where a top-level window is in its life on the screen. Shown, hidden and lost come from the
// program's calls and the server's events; X11Window's transitions below are the only changes.
enum class X11Life {
    Hidden,        // not shown, and off the screen
    MapAsked,      // shown; its map is asked for and the server has not mapped it yet
    Mapped,        // shown and on the screen
    Iconic,        // shown, and iconified by the window manager
    UnmapPending,  // hidden; the server may not have taken it off the screen yet
};

// A full-screen popup's hold on the keyboard and the pointer, which it takes itself.
enum class X11Grab {
    Idle,      // taken, or not wanted
    Pending,   // wanted: taken once the first picture is out
    Retrying,  // another client held the keyboard at the last try
};

struct X11Window {
    using Clock = std::chrono::steady_clock;

    HWND hwnd = 0;  // the X window it was made as; a window made again keeps it
    Window xid = 0;
    WindowDesc desc;  // what it was made from, with its title as it is now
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
    bool enabled = true, topmost = false;
    X11Life life = X11Life::Hidden;
    bool reparented = false;      // inside a frame of the window manager's
    bool checkPlacement = false;  // the window manager's first placement is still to be checked
    X11Grab grab = X11Grab::Idle;
    // While MapAsked: when the window was shown and when its map was last asked for.
    Clock::time_point mapShown, mapAsked;
    bool mapToldLate = false;  // stderr has said that it does not show
    // Put into a window not the root's: when to look whether the new parent shows it.
    std::optional<Clock::time_point> parentCheck;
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

    bool Shown() const { return life == X11Life::MapAsked || life == X11Life::Mapped || life == X11Life::Iconic; }
    // Shown with its map asked for; on the screen at once when no window manager stands between.
    void Show(bool mappedAtOnce, Clock::time_point now);
    void Hide();
    // Shown, but unmapped by another client: to be mapped again, as if shown and asked at since.
    void Lost(Clock::time_point since);
    void MapSeen();
    void UnmapSeen();  // an iconified window's, or the end of a hide
    void ReparentSeen(bool framed);
    void UnmapSettled();  // no longer waited for: whatever the server still shows, it is hidden
    void WantGrab();      // a retry that is under way goes on as it was
};

}  // namespace plat
