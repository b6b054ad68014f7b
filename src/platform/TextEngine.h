// The text engine of the backends that draw in memory (the virtual desktop): FreeType on
// Linux, GDI on Windows; CMake links the one this build has.
#pragma once

#include <memory>

#include "platform/Platform.h"

namespace plat {

std::unique_ptr<FontEngine> MakeTextEngine();

}  // namespace plat
