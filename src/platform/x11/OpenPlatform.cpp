/*
 * Opens the X11 backend on the given display, or on DISPLAY when none is given, and on failure
 * writes into error whether no server answered or DISPLAY was unset.
 */
#include "platform/OpenPlatform.h"

#include <cstdlib>

#include "platform/x11/X11Platform.h"

namespace plat {

std::unique_ptr<Platform> OpenPlatform(const char* display, std::string& error) {
    auto platform = X11Platform::Open(display);
    if (!platform) {
        const char* name = display ? display : std::getenv("DISPLAY");
        error = std::string("cannot open the X display \"") + (name ? name : "") + "\": " +
                (name && *name ? "no X server answers there" : "DISPLAY is not set");
    }
    return platform;
}

}  // namespace plat
