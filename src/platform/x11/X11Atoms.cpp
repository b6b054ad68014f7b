/*
 * Fills the Atom fields of X11Atoms from a table that pairs each atom's name with a pointer to the
 * member that receives it. All names go to the server in one XInternAtoms call, and the replies
 * are stored back through the member pointers in table order.
 */
#include "platform/x11/X11Atoms.h"

#include <array>

namespace plat {

void X11Atoms::Intern(Display* dpy) {
    // Keeping name and member together lets one table drive both the request and the stores.
    struct Entry {
        const char* name;
        Atom X11Atoms::*atom;
    };
    // Static, so the table is built once; adding an atom takes one entry here and a matching Atom
    // member in X11Atoms.
    static const Entry entries[] = {
        {"WM_PROTOCOLS", &X11Atoms::WM_PROTOCOLS},
        {"WM_DELETE_WINDOW", &X11Atoms::WM_DELETE_WINDOW},
        {"WM_STATE", &X11Atoms::WM_STATE},
        {"_NET_WM_PING", &X11Atoms::_NET_WM_PING},
        {"_NET_WM_NAME", &X11Atoms::_NET_WM_NAME},
        {"UTF8_STRING", &X11Atoms::UTF8_STRING},
        {"_NET_WM_ICON", &X11Atoms::_NET_WM_ICON},
        {"_MOTIF_WM_HINTS", &X11Atoms::_MOTIF_WM_HINTS},
        {"_NET_WM_STATE", &X11Atoms::_NET_WM_STATE},
        {"_NET_WM_STATE_ABOVE", &X11Atoms::_NET_WM_STATE_ABOVE},
        {"_NET_WM_STATE_MAXIMIZED_VERT", &X11Atoms::_NET_WM_STATE_MAXIMIZED_VERT},
        {"_NET_WM_STATE_MAXIMIZED_HORZ", &X11Atoms::_NET_WM_STATE_MAXIMIZED_HORZ},
        {"_NET_FRAME_EXTENTS", &X11Atoms::_NET_FRAME_EXTENTS},
        {"_NET_REQUEST_FRAME_EXTENTS", &X11Atoms::_NET_REQUEST_FRAME_EXTENTS},
        {"_NET_WORKAREA", &X11Atoms::_NET_WORKAREA},
        {"_NET_CURRENT_DESKTOP", &X11Atoms::_NET_CURRENT_DESKTOP},
        {"_NET_SUPPORTING_WM_CHECK", &X11Atoms::_NET_SUPPORTING_WM_CHECK},
        {"_NET_SUPPORTED", &X11Atoms::_NET_SUPPORTED},
        {"_NET_ACTIVE_WINDOW", &X11Atoms::_NET_ACTIVE_WINDOW},
        {"_NET_WM_WINDOW_TYPE", &X11Atoms::_NET_WM_WINDOW_TYPE},
        {"_NET_WM_WINDOW_TYPE_NORMAL", &X11Atoms::_NET_WM_WINDOW_TYPE_NORMAL},
        {"_NET_WM_WINDOW_TYPE_TOOLTIP", &X11Atoms::_NET_WM_WINDOW_TYPE_TOOLTIP},
        {"_NET_WM_WINDOW_TYPE_DIALOG", &X11Atoms::_NET_WM_WINDOW_TYPE_DIALOG},
        {"_NET_WM_STATE_MODAL", &X11Atoms::_NET_WM_STATE_MODAL},
        {"_NET_WM_STATE_SKIP_TASKBAR", &X11Atoms::_NET_WM_STATE_SKIP_TASKBAR},
        {"_NET_WM_USER_TIME", &X11Atoms::_NET_WM_USER_TIME},
        {"_NET_WM_PID", &X11Atoms::_NET_WM_PID},
        {"CLIPBOARD", &X11Atoms::CLIPBOARD},
        {"CLIPBOARD_MANAGER", &X11Atoms::CLIPBOARD_MANAGER},
        {"TARGETS", &X11Atoms::TARGETS},
        {"MULTIPLE", &X11Atoms::MULTIPLE},
        {"TIMESTAMP", &X11Atoms::TIMESTAMP},
        {"TEXT", &X11Atoms::TEXT},
        {"text/plain;charset=utf-8", &X11Atoms::TEXT_PLAIN_UTF8},
        {"SAVE_TARGETS", &X11Atoms::SAVE_TARGETS},
        {"ATOM_PAIR", &X11Atoms::ATOM_PAIR},
        {"INCR", &X11Atoms::INCR},
        {"NULL", &X11Atoms::NULL_},
        {"image/png", &X11Atoms::IMAGE_PNG},
        {"image/bmp", &X11Atoms::IMAGE_BMP},
        {"TINTOREL_SELECTION", &X11Atoms::TINTOREL_SELECTION},
        {"TINTOREL_TIME", &X11Atoms::TINTOREL_TIME},
        {"TINTOREL_SAVE", &X11Atoms::TINTOREL_SAVE},
    };
    constexpr std::size_t n = std::size(entries);
    // XInternAtoms takes a non-const char**, so the string literals are cast to fit.
    std::array<char*, n> names;
    std::array<Atom, n> atoms;
    for (std::size_t i = 0; i < n; ++i) names[i] = const_cast<char*>(entries[i].name);
    // only_if_exists is False, so names the server does not know yet are created rather than
    // returned as None.
    XInternAtoms(dpy, names.data(), static_cast<int>(n), False, atoms.data());
    // Stores each reply through its entry's member pointer; reply i belongs to name i.
    for (std::size_t i = 0; i < n; ++i) this->*entries[i].atom = atoms[i];
}

}  // namespace plat
