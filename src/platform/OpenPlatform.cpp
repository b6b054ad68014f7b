/*
 * Picks a backend from a table fixed at build time. With no name given, each connector whose
 * fits() accepts the session is opened in order until one succeeds; with a name, only the entries
 * of that name are tried. The failures are gathered into one error text.
 */
#include "platform/OpenPlatform.h"

#include <cstdlib>

#include "platform/Backends.h"

namespace plat {

namespace {

struct Connector {
    const char* name;
    std::unique_ptr<Platform> (*open)(const char* display, std::string& error);
    bool (*fits)();  // whether the session looks like this desktop's, when none was named
};

[[maybe_unused]] bool Always() { return true; }
[[maybe_unused]] bool WaylandSession() {
    const char* name = std::getenv("WAYLAND_DISPLAY");
    return name && *name;
}

// When both are built, Wayland comes before X11, so a session with WAYLAND_DISPLAY set tries
// Wayland first and X11 takes any other.
const Connector kConnectors[] = {
#if TINTOREL_BACKEND_WAYLAND
    {"wayland", OpenWayland, WaylandSession},
#endif
#if TINTOREL_BACKEND_X11
    {"x11", OpenX11, Always},
#endif
#if TINTOREL_BACKEND_WIN32
    {"win32", OpenWin32, Always},
#endif
};

}  // namespace

std::string PlatformNames() {
    std::string names;
    for (const Connector& c : kConnectors) names += (names.empty() ? "" : ", ") + std::string(c.name);
    return names;
}

std::unique_ptr<Platform> OpenPlatform(const std::string& backend, const char* display, std::string& error) {
    std::string tried;
    bool named = false;
    for (const Connector& c : kConnectors) {
        // named records that some entry was eligible, so the error can tell a missing backend from
        // one that failed to open; a Wayland-only build outside a Wayland session reports no
        // desktop backend.
        if (backend.empty() ? !c.fits() : backend != c.name) continue;
        named = true;
        std::string why;
        if (auto platform = c.open(display, why)) return platform;
        tried += (tried.empty() ? "" : "; ") + why;
    }
    if (!named)
        error = backend.empty() ? "this build has no desktop backend"
                                : "this build has no " + backend + " backend (it has: " + PlatformNames() + ")";
    else
        error = tried;
    return nullptr;
}

}  // namespace plat
