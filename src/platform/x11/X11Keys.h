// Maps X keysyms to the Windows virtual-key codes the message model speaks.
#pragma once

// First: X11's macros (None, Status, Success ...) would break its names.
#include "platform/Platform.h"

#include <X11/X.h>

#include <cstdint>

namespace plat {

// The code for the key's unshifted keysym; 0 for keys without one.
std::uint32_t VirtualKeyFromKeysym(KeySym ks);

}  // namespace plat
