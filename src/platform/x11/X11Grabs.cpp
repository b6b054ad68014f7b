/*
 * Takes and gives back X keyboard and pointer grabs on the shared display connection. GrabInput
 * and ReleaseInput pair up around grabbed_, the window holding the input grab, while Capture and
 * ReleaseCapture keep capture_ for a pointer-only grab. Both pairs act on this client's single
 * pointer grab, so ReleaseCapture also ends a pointer grab taken by GrabInput, and the reverse.
 */
#include "platform/x11/X11Grabs.h"

#include <chrono>
#include <thread>

namespace plat {

bool X11Grabs::GrabInput(Window w, int attempts) {
    bool keyboard = false, pointer = false;
    for (int attempt = 0; attempt < attempts && !(keyboard && pointer); ++attempt) {
        // Only retries wait: the first attempt runs at once, so with attempts 3 the worst case
        // sleeps 20 ms in all.
        if (attempt) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        if (!keyboard)
            keyboard = XGrabKeyboard(dpy_, w, True, GrabModeAsync, GrabModeAsync, CurrentTime) == GrabSuccess;
        if (!pointer)
            pointer = XGrabPointer(dpy_, w, True, ButtonPressMask | ButtonReleaseMask | PointerMotionMask,
                                   GrabModeAsync, GrabModeAsync, w, None, CurrentTime) == GrabSuccess;
    }
    // grabbed_ records w when either grab succeeded, so ReleaseInput can undo a partial grab; the
    // result still reports only the keyboard.
    grabbed_ = keyboard || pointer ? w : 0;
    return keyboard;
}

bool X11Grabs::ReleaseInput(Window w) {
    // A release for a window that does not hold the input grab leaves both grabs in place.
    if (!w || grabbed_ != w) return false;
    XUngrabKeyboard(dpy_, CurrentTime);
    XUngrabPointer(dpy_, CurrentTime);
    grabbed_ = 0;
    return true;
}

bool X11Grabs::Capture(Window w) {
    // Without owner events every pointer event comes to the capturing window, as on Windows.
    if (XGrabPointer(dpy_, w, False, ButtonPressMask | ButtonReleaseMask | PointerMotionMask, GrabModeAsync,
                     GrabModeAsync, None, None, CurrentTime) != GrabSuccess)
        return false;
    capture_ = w;
    return true;
}

void X11Grabs::ReleaseCapture() {
    if (!capture_) return;
    capture_ = 0;
    XUngrabPointer(dpy_, CurrentTime);
    XFlush(dpy_);
}

}  // namespace plat
