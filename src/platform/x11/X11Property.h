// Reading a window property that any client may have written: the one place that checks what
// the server hands back before anyone indexes into it.
#pragma once

// First: X11's macros (None, Status, Success ...) would break its names.
#include "platform/Platform.h"

#include <X11/Xlib.h>

#include <cstddef>
#include <vector>

namespace plat {

// The items of a format-32 property of the given type, at most maxItems of them. A property
// that is absent, of another type or format, or shorter than minItems reads as empty: a value
// that does not match is treated as if nobody had set it.
std::vector<long> ReadProperty32(Display* dpy, Window w, Atom property, Atom type, std::size_t minItems,
                                 std::size_t maxItems);

}  // namespace plat
