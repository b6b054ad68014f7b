#include "platform/Backends.h"
#include "platform/win32/Win32Platform.h"

namespace plat {

// Windows has one desktop per session: there is no display to choose.
std::unique_ptr<Platform> OpenWin32(const char*, std::string& error) {
    auto platform = OpenWin32Platform(error);
    if (!platform) error = "cannot open the desktop: " + error;
    return platform;
}

}  // namespace plat
