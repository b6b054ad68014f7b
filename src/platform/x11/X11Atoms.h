// The atoms the backend uses, interned in one round trip when the display opens.
#pragma once

// First: X11's macros (None, Status, Success ...) would break its names.
#include "platform/Platform.h"

#include <X11/Xlib.h>

namespace plat {

struct X11Atoms {
    Atom WM_PROTOCOLS, WM_DELETE_WINDOW, WM_STATE, _NET_WM_PING, _NET_WM_NAME, UTF8_STRING, _NET_WM_ICON,
        _MOTIF_WM_HINTS, _NET_WM_STATE, _NET_WM_STATE_ABOVE, _NET_WM_STATE_MAXIMIZED_VERT,
        _NET_WM_STATE_MAXIMIZED_HORZ, _NET_FRAME_EXTENTS, _NET_REQUEST_FRAME_EXTENTS, _NET_WORKAREA,
        _NET_CURRENT_DESKTOP, _NET_SUPPORTING_WM_CHECK, _NET_SUPPORTED, _NET_ACTIVE_WINDOW, _NET_WM_WINDOW_TYPE,
        _NET_WM_WINDOW_TYPE_NORMAL, _NET_WM_WINDOW_TYPE_TOOLTIP, _NET_WM_USER_TIME, _NET_WM_PID, CLIPBOARD,
        CLIPBOARD_MANAGER, TARGETS, MULTIPLE, TIMESTAMP, TEXT, TEXT_PLAIN_UTF8, SAVE_TARGETS, ATOM_PAIR, INCR,
        NULL_, IMAGE_PNG, IMAGE_BMP, TINTOREL_SELECTION, TINTOREL_TIME, TINTOREL_SAVE;

    void Intern(Display* dpy);
};

}  // namespace plat
