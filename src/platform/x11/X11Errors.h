// The process-wide X error handlers: errors are ignored (a requestor that vanished mid-transfer
// must not end the program), except inside an X11ErrorTrap, which records them for one check.
// Losing the server ends the program with a message, since no Xlib call may follow.
#pragma once

// First: X11's macros (None, Status, Success ...) would break its names.
#include "platform/Platform.h"

#include <X11/Xlib.h>

namespace plat {

class X11ErrorTrap {
public:
    static void InstallHandlers();

    explicit X11ErrorTrap(Display* dpy);  // syncs, then records errors until Failed()
    ~X11ErrorTrap();
    X11ErrorTrap(const X11ErrorTrap&) = delete;
    X11ErrorTrap& operator=(const X11ErrorTrap&) = delete;

    bool Failed();  // syncs; true when any request since construction raised an error

private:
    Display* dpy_;
    bool active_ = true;
};

}  // namespace plat
