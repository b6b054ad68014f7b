#include <chrono>
#include <cstdlib>

#include "platform/Backends.h"
#include "platform/x11/X11Handshake.h"
#include "platform/x11/X11Platform.h"

namespace plat {

std::unique_ptr<Platform> OpenX11(const char* display, std::string& error) {
    const char* env = std::getenv("DISPLAY");
    const std::string name = display ? display : env ? env : "";
    // Xlib would wait for ever on a server that never answers, so the set-up is tried first
    // with a bound; it also knows what went wrong, which Xlib does not say.
    const X11Handshake handshake = X11Handshake::Try(name, std::chrono::seconds(5));
    std::unique_ptr<Platform> platform;
    if (handshake.result == X11Handshake::Result::Accepted || handshake.result == X11Handshake::Result::Undecided)
        platform = X11Platform::Open(name.c_str());
    if (!platform) {
        const std::string why = handshake.result == X11Handshake::Result::Accepted
                                    ? "the X server closed the connection"
                                    : handshake.message;
        error = "cannot open the X display \"" + name + "\": " + why;
    }
    return platform;
}

}  // namespace plat
