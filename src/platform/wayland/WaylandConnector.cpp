/*
 * Opens the Wayland connection for the display named and wraps it in a WaylandDesktop; returns
 * nullptr with error set when the connection fails.
 */
#include "platform/Backends.h"
#include "platform/wayland/WaylandDesktop.h"

namespace plat {

std::unique_ptr<Platform> OpenWayland(const char* display, std::string& error) {
    std::unique_ptr<WaylandDisplay> connection = WaylandDisplay::Open(display, error);
    if (!connection) return nullptr;
    return std::make_unique<WaylandDesktop>(std::move(connection));
}

}  // namespace plat
