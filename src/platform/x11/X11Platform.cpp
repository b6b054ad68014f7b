/*
 * Opens the X connection and hands it to an X11Desktop, or returns nullptr when XOpenDisplay
 * fails.
 */
#include "platform/x11/X11Platform.h"

#include "platform/x11/X11Desktop.h"

namespace plat {

std::unique_ptr<X11Platform> X11Platform::Open(const char* display) {
    Display* dpy = XOpenDisplay(display);
    if (!dpy) return nullptr;
    return std::make_unique<X11Desktop>(dpy);
}

}  // namespace plat
