// Opens the desktop the program runs on, from the backends this build has: one table, tried in
// order, so the program names none.
#pragma once

#include <memory>
#include <string>

#include "platform/Platform.h"

namespace plat {

// backend: "x11", "wayland", "win32", or empty for the first that fits the session (Wayland
// when WAYLAND_DISPLAY is set and it connects, else X11). display nullptr: the environment's.
// nullptr, with error saying what was tried, when none can be opened.
std::unique_ptr<Platform> OpenPlatform(const std::string& backend, const char* display, std::string& error);

// The backends this build has, in the order they are tried, e.g. "wayland, x11".
std::string PlatformNames();

}  // namespace plat
