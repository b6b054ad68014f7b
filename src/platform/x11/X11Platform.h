// The desktop on an X server: the whole platform interface, opened on a display. This header
// shows no X11 type, so the program's other layers never see Xlib's macros.
#pragma once

#include <memory>

#include "platform/CoreDesktop.h"

namespace plat {

class X11Platform : public CoreDesktop {
public:
    // Connects to the display (nullptr: $DISPLAY); nullptr when there is none to talk to.
    static std::unique_ptr<X11Platform> Open(const char* display = nullptr);
};

}  // namespace plat
