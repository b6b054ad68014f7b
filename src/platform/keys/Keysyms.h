// Maps keysyms to the Windows virtual-key codes the message model speaks. X11 and xkbcommon
// number keysyms alike, so every Linux backend uses this one table.
#pragma once

#include <cstdint>

namespace plat {

// The code for the key's unshifted keysym; 0 for keys without one.
std::uint32_t VirtualKeyFromKeysym(std::uint32_t keysym);

}  // namespace plat
