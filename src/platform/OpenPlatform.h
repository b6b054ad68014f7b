// Opens the desktop the program runs on. CMake links the one backend this build is for, so the
// program names none.
#pragma once

#include <memory>
#include <string>

#include "platform/Platform.h"

namespace plat {

// display nullptr: the default ($DISPLAY); nullptr result with error set when there is no desktop to talk to
std::unique_ptr<Platform> OpenPlatform(const char* display, std::string& error);

}  // namespace plat
