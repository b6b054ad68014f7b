// The connectors of the backends, each defined in its own folder; OpenPlatform's table lists
// those this build has.
#pragma once

#include <memory>
#include <string>

#include "platform/Platform.h"

namespace plat {

// nullptr with the reason in error when that desktop cannot be reached.
std::unique_ptr<Platform> OpenX11(const char* display, std::string& error);
std::unique_ptr<Platform> OpenWayland(const char* display, std::string& error);
std::unique_ptr<Platform> OpenWin32(const char* display, std::string& error);

}  // namespace plat
