#include "platform/x11/X11WindowManager.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <unistd.h>

#include <algorithm>
#include <vector>

#include "platform/x11/X11Errors.h"
#include "platform/x11/X11Property.h"

namespace plat {

namespace {

// _MOTIF_WM_HINTS: which functions the window manager offers for the window, and which parts
// of the frame it draws (buttons for functions that are not offered would do nothing).
constexpr long MWM_HINTS_FUNCTIONS = 1, MWM_HINTS_DECORATIONS = 2;
constexpr long MWM_FUNC_RESIZE = 2, MWM_FUNC_MOVE = 4, MWM_FUNC_MINIMIZE = 8, MWM_FUNC_MAXIMIZE = 16,
               MWM_FUNC_CLOSE = 32;
constexpr long MWM_DECOR_BORDER = 2, MWM_DECOR_RESIZEH = 4, MWM_DECOR_TITLE = 8, MWM_DECOR_MENU = 16,
               MWM_DECOR_MINIMIZE = 32, MWM_DECOR_MAXIMIZE = 64;

constexpr std::size_t kMaxListItems = 4096;

}  // namespace

X11WindowManager::X11WindowManager(Display* dpy, Window root, const X11Atoms& atoms, X11Monitors& monitors)
    : dpy_(dpy), root_(root), atoms_(atoms), monitors_(monitors) {}

void X11WindowManager::SendToRoot(XEvent& ev) {
    XSendEvent(dpy_, root_, False, SubstructureNotifyMask | SubstructureRedirectMask, &ev);
}

bool X11WindowManager::Running() {
    auto check = [&](Window w) -> Window {
        const std::vector<long> v = ReadProperty32(dpy_, w, atoms_._NET_SUPPORTING_WM_CHECK, XA_WINDOW, 1, 1);
        return v.empty() ? 0 : static_cast<Window>(v[0]);
    };
    const Window child = check(root_);
    if (!child) return false;
    X11ErrorTrap trap(dpy_);  // a stale check window is gone
    const Window self = check(child);
    return !trap.Failed() && self == child;
}

bool X11WindowManager::Supports(Atom hint) {
    const std::vector<long> v = ReadProperty32(dpy_, root_, atoms_._NET_SUPPORTED, XA_ATOM, 0, kMaxListItems);
    return std::find(v.begin(), v.end(), static_cast<long>(hint)) != v.end();
}

TRect X11WindowManager::WorkArea() {
    const TRect primary = monitors_.Primary();
    TRect area = primary;
    if (Running()) {
        const std::vector<long> current = ReadProperty32(dpy_, root_, atoms_._NET_CURRENT_DESKTOP, XA_CARDINAL, 1, 1);
        const long desktop = current.empty() ? 0 : current[0];
        const std::vector<long> v = ReadProperty32(dpy_, root_, atoms_._NET_WORKAREA, XA_CARDINAL, 4, kMaxListItems);
        if (desktop >= 0 && v.size() >= static_cast<std::size_t>(4 * (desktop + 1))) {
            const long* d = v.data() + 4 * desktop;
            const TRect wa{static_cast<std::int32_t>(d[0]), static_cast<std::int32_t>(d[1]),
                           static_cast<std::int32_t>(d[0] + d[2]), static_cast<std::int32_t>(d[1] + d[3])};
            const TRect inside = wa.Intersect(primary);
            if (!inside.IsEmpty()) area = inside;
        }
    }
    return area.Offset(-primary.left, -primary.top);
}

void X11WindowManager::WriteHints(X11Window& w, const WindowDesc& desc, Window transientFor) {
    XClassHint cls{const_cast<char*>("tintorel"), const_cast<char*>("Tintorel")};
    XWMHints wm{};
    wm.flags = InputHint | StateHint;
    wm.input = desc.frame == FrameKind::Tooltip ? False : True;
    wm.initial_state = NormalState;
    Xutf8SetWMProperties(dpy_, w.xid, desc.title.c_str(), desc.title.c_str(), nullptr, 0, nullptr, &wm, &cls);
    WriteTitle(w.xid, desc.title);
    Atom protocols[] = {atoms_.WM_DELETE_WINDOW, atoms_._NET_WM_PING};
    XSetWMProtocols(dpy_, w.xid, protocols, 2);
    const long pid = getpid();
    XChangeProperty(dpy_, w.xid, atoms_._NET_WM_PID, XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&pid), 1);
    const Atom typeAtom = desc.frame == FrameKind::Tooltip ? atoms_._NET_WM_WINDOW_TYPE_TOOLTIP
                          : desc.modal                     ? atoms_._NET_WM_WINDOW_TYPE_DIALOG
                                                           : atoms_._NET_WM_WINDOW_TYPE_NORMAL;
    const long type = static_cast<long>(typeAtom);
    XChangeProperty(dpy_, w.xid, atoms_._NET_WM_WINDOW_TYPE, XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&type), 1);
    w.owner = static_cast<Window>(desc.owner);
    w.modal = desc.modal;
    // Transient for a window the manager frames; one owned by the hidden application window
    // is a window of its own to the manager.
    if (transientFor) XSetTransientForHint(dpy_, w.xid, transientFor);
    if (w.managed) {
        long functions = MWM_FUNC_MOVE | MWM_FUNC_CLOSE;
        long decorations = MWM_DECOR_BORDER | MWM_DECOR_TITLE;
        if (desc.sysMenu) decorations |= MWM_DECOR_MENU;
        if (desc.minimizeBox) functions |= MWM_FUNC_MINIMIZE, decorations |= MWM_DECOR_MINIMIZE;
        if (desc.maximizeBox) functions |= MWM_FUNC_MAXIMIZE, decorations |= MWM_DECOR_MAXIMIZE;
        if (desc.frame == FrameKind::Sizeable) functions |= MWM_FUNC_RESIZE, decorations |= MWM_DECOR_RESIZEH;
        const long motif[5] = {MWM_HINTS_FUNCTIONS | MWM_HINTS_DECORATIONS, functions, decorations, 0, 0};
        XChangeProperty(dpy_, w.xid, atoms_._MOTIF_WM_HINTS, atoms_._MOTIF_WM_HINTS, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(motif), 5);
        WriteNormalHints(w);
    }
    if (desc.icon && !desc.icon->Empty()) {
        std::vector<long> icon{desc.icon->width, desc.icon->height};
        icon.insert(icon.end(), desc.icon->pixels.begin(), desc.icon->pixels.end());
        XChangeProperty(dpy_, w.xid, atoms_._NET_WM_ICON, XA_CARDINAL, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(icon.data()), static_cast<int>(icon.size()));
    }
}

void X11WindowManager::WriteTitle(Window xid, const std::string& utf8) {
    XChangeProperty(dpy_, xid, atoms_._NET_WM_NAME, atoms_.UTF8_STRING, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(utf8.data()), static_cast<int>(utf8.size()));
    char* list[] = {const_cast<char*>(utf8.c_str())};
    XTextProperty text{};
    if (Xutf8TextListToTextProperty(dpy_, list, 1, XStdICCTextStyle, &text) >= Success) {
        XSetWMName(dpy_, xid, &text);
        XFree(text.value);
    }
}

bool X11WindowManager::RequestFrameExtents(X11Window& w) {
    if (!w.managed || !Running() || !Supports(atoms_._NET_REQUEST_FRAME_EXTENTS)) return false;
    XEvent ev{};
    ev.xclient.type = ClientMessage;
    ev.xclient.window = w.xid;
    ev.xclient.message_type = atoms_._NET_REQUEST_FRAME_EXTENTS;
    ev.xclient.format = 32;
    SendToRoot(ev);
    return true;
}

void X11WindowManager::ReadFrameExtents(X11Window& w) {
    // A withdrawn window has no frame, and a manager may say so (openbox writes zeros): the
    // next map would then be placed for no frame and moved once the frame is back, which shows
    // an empty frame out of place. The frame it will have is the one it had.
    if (w.extentsKnown && !w.Shown()) return;
    const std::vector<long> v = ReadProperty32(dpy_, w.xid, atoms_._NET_FRAME_EXTENTS, XA_CARDINAL, 4, 4);
    if (v.empty()) return;
    const X11Extents e{static_cast<std::int32_t>(v[0]), static_cast<std::int32_t>(v[1]),
                       static_cast<std::int32_t>(v[2]), static_cast<std::int32_t>(v[3])};
    const bool changed = e != w.ext;
    w.ext = e;
    w.extentsKnown = true;
    if (!changed || !w.Shown()) return;
    // The place was worked out for the frame known then (none when the manager started after
    // the window, or could not tell before the map): the outer rectangle keeps its top-left
    // but comes back inside the work area, so a window in its bottom-right corner stays there.
    const TRect wa = WorkArea();
    const std::int32_t width = e.left + w.clientW + e.right, height = e.top + w.clientH + e.bottom;
    w.outer.x = std::max(wa.left, std::min(w.outer.x, wa.right - width));
    w.outer.y = std::max(wa.top, std::min(w.outer.y, wa.bottom - height));
    Place(w);
}

bool X11WindowManager::Iconic(const X11Window& w) {
    // WM_STATE: state, icon window; the manager sets it before it unmaps a window it iconifies.
    const std::vector<long> v = ReadProperty32(dpy_, w.xid, atoms_.WM_STATE, atoms_.WM_STATE, 1, 2);
    return !v.empty() && v[0] == IconicState;
}

void X11WindowManager::SendState(X11Window& w, bool add, Atom state) {
    XEvent ev{};
    ev.xclient.type = ClientMessage;
    ev.xclient.window = w.xid;
    ev.xclient.message_type = atoms_._NET_WM_STATE;
    ev.xclient.format = 32;
    ev.xclient.data.l[0] = add ? 1 : 0;
    ev.xclient.data.l[1] = static_cast<long>(state);
    ev.xclient.data.l[3] = 1;  // from an application
    SendToRoot(ev);
}

void X11WindowManager::WriteState(X11Window& w, bool maximized) {
    std::vector<long> states;
    if (w.topmost) states.push_back(static_cast<long>(atoms_._NET_WM_STATE_ABOVE));
    if (w.modal) states.push_back(static_cast<long>(atoms_._NET_WM_STATE_MODAL));
    // An owned window shows in the task bar through its owner only.
    if (w.owner) states.push_back(static_cast<long>(atoms_._NET_WM_STATE_SKIP_TASKBAR));
    if (maximized) {
        states.push_back(static_cast<long>(atoms_._NET_WM_STATE_MAXIMIZED_VERT));
        states.push_back(static_cast<long>(atoms_._NET_WM_STATE_MAXIMIZED_HORZ));
    }
    XChangeProperty(dpy_, w.xid, atoms_._NET_WM_STATE, XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(states.data()), static_cast<int>(states.size()));
}

void X11WindowManager::PrepareMap(X11Window& w, bool maximized, bool activate) {
    WriteNormalHints(w);
    WriteState(w, maximized);
    if (!activate) {
        const long zero = 0;  // a user time of 0 asks the window manager not to focus it
        XChangeProperty(dpy_, w.xid, atoms_._NET_WM_USER_TIME, XA_CARDINAL, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(&zero), 1);
    } else {
        XDeleteProperty(dpy_, w.xid, atoms_._NET_WM_USER_TIME);
    }
    Place(w);
}

void X11WindowManager::WriteNormalHints(X11Window& w) {
    XSizeHints* hints = XAllocSizeHints();
    // Static gravity: the position we give is the client's, and we add the frame ourselves.
    hints->flags = PPosition | USPosition | PWinGravity;
    hints->win_gravity = StaticGravity;
    const TRect& p = monitors_.Primary();
    hints->x = w.outer.x + p.left + w.ext.left;
    hints->y = w.outer.y + p.top + w.ext.top;
    if (w.frame != FrameKind::Sizeable) {
        hints->flags |= PMinSize | PMaxSize;
        hints->min_width = hints->max_width = w.clientW;
        hints->min_height = hints->max_height = w.clientH;
    } else {
        hints->flags |= PMinSize;
        hints->min_width = w.minW;
        hints->min_height = w.minH;
    }
    XSetWMNormalHints(dpy_, w.xid, hints);
    XFree(hints);
}

void X11WindowManager::Place(X11Window& w) {
    const TRect& p = monitors_.Primary();
    const X11Extents e = w.Frame();
    XMoveResizeWindow(dpy_, w.xid, w.outer.x + p.left + e.left, w.outer.y + p.top + e.top,
                      static_cast<unsigned>(std::max(1, w.clientW)), static_cast<unsigned>(std::max(1, w.clientH)));
}

void X11WindowManager::SetTopmost(X11Window& w, bool on) {
    w.topmost = on;
    if (!w.managed) return;
    if (!Running()) {
        WriteState(w, false);
        if (on) XRaiseWindow(dpy_, w.xid);
    } else if (w.Shown()) {
        SendState(w, on, atoms_._NET_WM_STATE_ABOVE);
    } else {
        WriteState(w, false);
    }
}

void X11WindowManager::AssertTopmost(X11Window& w) { SendState(w, true, atoms_._NET_WM_STATE_ABOVE); }

void X11WindowManager::Activate(X11Window& w) {
    XEvent ev{};
    ev.xclient.type = ClientMessage;
    ev.xclient.window = w.xid;
    ev.xclient.message_type = atoms_._NET_ACTIVE_WINDOW;
    ev.xclient.format = 32;
    ev.xclient.data.l[0] = 1;  // from an application
    ev.xclient.data.l[1] = CurrentTime;
    SendToRoot(ev);
}

}  // namespace plat
