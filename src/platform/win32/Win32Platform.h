// The desktop on Windows: the whole platform interface on user32, gdi32 and comdlg32. This
// header shows no Win32 type, so the layers above never see <windows.h> or its macros.
#pragma once

#include <memory>
#include <string>

#include "platform/Platform.h"

namespace plat {

// nullptr, with the reason in error, when the window class cannot be registered.
std::unique_ptr<Platform> OpenWin32Platform(std::string& error);

}  // namespace plat
