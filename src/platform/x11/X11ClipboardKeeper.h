// The process that keeps the clipboard's values after the program has ended. Forked at exit,
// it owns CLIPBOARD through an unmapped window on a connection of its own, offers the values
// to a clipboard manager, and serves them until another client owns the selection or the
// server goes away. It keeps no file and holds a picture only as its PNG.
#pragma once

#include <string>

#include "platform/x11/X11Clipboard.h"

namespace plat {

class X11ClipboardKeeper {
public:
    // In the forked child; ends the process.
    [[noreturn]] static void Run(const std::string& display, X11Clipboard::Contents values);
};

}  // namespace plat
