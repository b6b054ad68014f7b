#include "platform/x11/X11Desktop.h"

#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xresource.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <X11/extensions/Xrandr.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "platform/freetype/FreeTypeFonts.h"
#include "platform/x11/X11Clipboard.h"
#include "platform/x11/X11Errors.h"
#include "platform/x11/X11Image.h"
#include "platform/x11/X11Keys.h"
#include "platform/x11/X11ScreenDC.h"

namespace plat {

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kFrameExtentsWaitMs = 500;  // some window managers never answer the request
constexpr int kMapWaitMs = 500;
constexpr int kUnmapWaitMs = 500;
constexpr int kBandBytes = 1 << 20;
constexpr std::uint32_t kMinTimerMs = 10;  // as USER_TIMER_MINIMUM

constexpr long kEventMask = ExposureMask | KeyPressMask | KeyReleaseMask | ButtonPressMask | ButtonReleaseMask |
                            PointerMotionMask | LeaveWindowMask | FocusChangeMask | StructureNotifyMask |
                            PropertyChangeMask;

// _MOTIF_WM_HINTS: which functions the window manager offers for the window.
constexpr long MWM_HINTS_FUNCTIONS = 1;
constexpr long MWM_FUNC_RESIZE = 2, MWM_FUNC_MOVE = 4, MWM_FUNC_MINIMIZE = 8, MWM_FUNC_MAXIMIZE = 16,
               MWM_FUNC_CLOSE = 32;

unsigned MouseKeys(unsigned state) {
    unsigned mk = 0;
    if (state & Button1Mask) mk |= MK_LBUTTON;
    if (state & Button3Mask) mk |= MK_RBUTTON;
    if (state & Button2Mask) mk |= MK_MBUTTON;
    if (state & ShiftMask) mk |= MK_SHIFT;
    if (state & ControlMask) mk |= MK_CONTROL;
    return mk;
}

std::vector<std::uint32_t> CodePoints(const std::string& utf8) {
    std::vector<std::uint32_t> cps;
    for (std::size_t i = 0; i < utf8.size();) {
        const auto c = static_cast<unsigned char>(utf8[i]);
        const int len = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 1;
        std::uint32_t cp = len == 1 ? c : len == 2 ? c & 0x1F : len == 3 ? c & 0x0F : c & 0x07;
        for (int k = 1; k < len && i + k < utf8.size(); ++k) cp = (cp << 6) | (utf8[i + k] & 0x3F);
        cps.push_back(cp);
        i += len;
    }
    return cps;
}

std::string Latin1ToUtf8(const char* s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) {
        const auto c = static_cast<unsigned char>(s[i]);
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

}  // namespace

X11Desktop::X11Desktop(Display* dpy)
    : dpy_(dpy),
      screen_(DefaultScreen(dpy)),
      root_(RootWindow(dpy, screen_)),
      visual_(DefaultVisual(dpy, screen_)),
      depth_(DefaultDepth(dpy, screen_)),
      format_(visual_->red_mask, visual_->green_mask, visual_->blue_mask),
      start_(Clock::now()) {
    X11ErrorTrap::InstallHandlers();
    atoms_.Intern(dpy_);

    int count = 0;
    if (XPixmapFormatValues* formats = XListPixmapFormats(dpy_, &count)) {
        for (int i = 0; i < count; ++i)
            if (formats[i].depth == depth_) bitsPerPixel_ = formats[i].bits_per_pixel;
        XFree(formats);
    }
    shm_ = XShmQueryExtension(dpy_);
    int errorBase = 0, major = 0, minor = 0;
    if (XRRQueryExtension(dpy_, &randrEvent_, &errorBase) && XRRQueryVersion(dpy_, &major, &minor)) {
        randrMonitors_ = major > 1 || (major == 1 && minor >= 5);
        XRRSelectInput(dpy_, root_, RRScreenChangeNotifyMask);
    } else {
        randrEvent_ = -1;
    }
    // Held keys then repeat as presses alone, so each repeat is one key-down of its own.
    XkbSetDetectableAutoRepeat(dpy_, True, nullptr);

    if (XSupportsLocale()) XSetLocaleModifiers("");
    im_ = XOpenIM(dpy_, nullptr, nullptr, nullptr);
    if (!im_) {
        XSetLocaleModifiers("@im=none");
        im_ = XOpenIM(dpy_, nullptr, nullptr, nullptr);
    }

    // Pages of the band count only once touched: a program that never captures pays little.
    band_ = std::make_unique<X11Image>(dpy_, visual_, depth_, kBandBytes / 4, 1, shm_);
    XGCValues gcv{};
    gcv.graphics_exposures = False;  // copies from our pixmaps are never obscured
    gc_ = XCreateGC(dpy_, root_, GCGraphicsExposures, &gcv);

    XSetWindowAttributes attrs{};
    attrs.event_mask = PropertyChangeMask;
    clipWindow_ = XCreateWindow(dpy_, root_, -10, -10, 1, 1, 0, 0, InputOnly, CopyFromParent, CWEventMask, &attrs);
    clipboard_ = std::make_unique<X11Clipboard>(
        dpy_, atoms_, clipWindow_, [this](const std::function<bool()>& done, int ms) { return Pump(done, ms); });
}

X11Desktop::~X11Desktop() {
    for (auto& [hwnd, w] : windows_) {
        DropKept(*w);
        if (w->ic) XDestroyIC(w->ic);
        XDestroyWindow(dpy_, w->xid);
    }
    windows_.clear();
    band_.reset();
    XFreeGC(dpy_, gc_);
    clipboard_.reset();
    if (im_) XCloseIM(im_);
    XDestroyWindow(dpy_, clipWindow_);
    XCloseDisplay(dpy_);
}

void X11Desktop::HandOverClipboard() { clipboard_->HandOver(); }

X11Desktop::Win* X11Desktop::Find(HWND hwnd) {
    auto it = windows_.find(hwnd);
    return it == windows_.end() ? nullptr : it->second.get();
}

X11Desktop::Win* X11Desktop::FindX(Window xid) { return Find(static_cast<HWND>(xid)); }

// ---- the screen ---------------------------------------------------------------------------

void X11Desktop::RefreshScreen() {
    Window r;
    int x, y;
    unsigned w = 0, h = 0, border, depth;
    XGetGeometry(dpy_, root_, &r, &x, &y, &w, &h, &border, &depth);
    rootRect_ = {0, 0, static_cast<std::int32_t>(w), static_cast<std::int32_t>(h)};
    std::optional<TRect> primary, atOrigin;
    if (randrMonitors_) {
        int n = 0;
        if (XRRMonitorInfo* m = XRRGetMonitors(dpy_, root_, True, &n)) {
            for (int i = 0; i < n; ++i) {
                const TRect r{m[i].x, m[i].y, m[i].x + m[i].width, m[i].y + m[i].height};
                if (m[i].primary && !primary) primary = r;
                if (r.Contains({0, 0}) && !atOrigin) atOrigin = r;
            }
            XRRFreeMonitors(m);
        }
    } else if (randrEvent_ >= 0) {
        if (XRRScreenResources* res = XRRGetScreenResourcesCurrent(dpy_, root_)) {
            const RROutput out = XRRGetOutputPrimary(dpy_, root_);
            for (int i = 0; i < res->noutput; ++i) {
                XRROutputInfo* info = XRRGetOutputInfo(dpy_, res, res->outputs[i]);
                if (!info) continue;
                if (info->crtc) {
                    if (XRRCrtcInfo* c = XRRGetCrtcInfo(dpy_, res, info->crtc)) {
                        const TRect r{c->x, c->y, c->x + static_cast<std::int32_t>(c->width),
                                      c->y + static_cast<std::int32_t>(c->height)};
                        if (res->outputs[i] == out) primary = r;
                        if (r.Contains({0, 0}) && !atOrigin) atOrigin = r;
                        XRRFreeCrtcInfo(c);
                    }
                }
                XRRFreeOutputInfo(info);
            }
            XRRFreeScreenResources(res);
        }
    }
    // No primary (Xvfb, XWayland): the monitor at the origin, else the whole root window.
    primary_ = primary ? *primary : atOrigin ? *atOrigin : rootRect_;
    screenValid_ = true;
}

const TRect& X11Desktop::Primary() {
    if (!screenValid_) RefreshScreen();
    return primary_;
}

TPoint X11Desktop::ToScreen(int rootX, int rootY) {
    const TRect& p = Primary();
    return {rootX - p.left, rootY - p.top};
}

bool X11Desktop::GetCursorPos(TPoint& p) {
    Window rootRet, child;
    int rx, ry, wx, wy;
    unsigned mask;
    if (!XQueryPointer(dpy_, root_, &rootRet, &child, &rx, &ry, &wx, &wy, &mask)) return false;  // another screen
    p = lastPointer_ = ToScreen(rx, ry);
    return true;
}

TSize X11Desktop::PrimaryDisplaySize() {
    const TRect& p = Primary();
    return {p.Width(), p.Height()};
}

TRect X11Desktop::WorkArea() {
    const TRect primary = Primary();
    TRect area = primary;
    if (WindowManagerRunning()) {
        long desktop = 0;
        Atom type;
        int format;
        unsigned long items, after;
        unsigned char* data = nullptr;
        if (XGetWindowProperty(dpy_, root_, atoms_._NET_CURRENT_DESKTOP, 0, 1, False, XA_CARDINAL, &type, &format,
                               &items, &after, &data) == Success && data) {
            if (items == 1) desktop = reinterpret_cast<long*>(data)[0];
            XFree(data);
            data = nullptr;
        }
        if (XGetWindowProperty(dpy_, root_, atoms_._NET_WORKAREA, 0, 4096, False, XA_CARDINAL, &type, &format,
                               &items, &after, &data) == Success && data) {
            const long* v = reinterpret_cast<long*>(data);
            if (desktop >= 0 && items >= static_cast<unsigned long>(4 * (desktop + 1))) {
                const long* d = v + 4 * desktop;
                const TRect wa{static_cast<std::int32_t>(d[0]), static_cast<std::int32_t>(d[1]),
                               static_cast<std::int32_t>(d[0] + d[2]), static_cast<std::int32_t>(d[1] + d[3])};
                const TRect inside = wa.Intersect(primary);
                if (!inside.IsEmpty()) area = inside;
            }
            XFree(data);
        }
    }
    return area.Offset(-primary.left, -primary.top);
}

int X11Desktop::ScreenBitsPerPixel() { return bitsPerPixel_; }

std::vector<std::uint32_t> X11Desktop::ScreenPalette() {
    // True-colour visuals only: there is no palette to report.
    return {};
}

void X11Desktop::WaitForUnmaps() {
    // A window withdrawn from a window manager is gone from the screen once the manager has
    // given it back to the root (its frame is unmapped by then); an unframed one once unmapped.
    auto onScreen = [this] {
        for (auto& [hwnd, w] : windows_)
            if (w->unmapPending && !w->visible && (w->mapped || w->reparented)) return true;
        return false;
    };
    if (onScreen()) Pump([&] { return !onScreen(); }, kUnmapWaitMs);
    // One bounded wait per hide: a manager that never answers delays one read, not every one.
    for (auto& [hwnd, w] : windows_) w->unmapPending = false;
}

std::unique_ptr<ScreenDC> X11Desktop::GetDC() {
    // A read of the screen must not show a window that we have just hidden.
    WaitForUnmaps();
    const TRect& primary = Primary();
    X11ScreenDC::Screen s;
    s.dpy = dpy_;
    s.root = root_;
    s.visual = visual_;
    s.depth = depth_;
    s.format = format_;
    s.rootRect = rootRect_;
    s.primaryOrigin = {primary.left, primary.top};
    s.band = band_->Valid() ? band_.get() : nullptr;
    return std::make_unique<X11ScreenDC>(s);
}

bool X11Desktop::CanCreateBitmap(std::int32_t w, std::int32_t h, std::string& error) {
    // X limits a drawable to 32767 pixels a side; beyond a gigabyte the memory is not there.
    if (w > 0 && h > 0 && w <= 32767 && h <= 32767 && static_cast<std::int64_t>(w) * h * 4 <= (std::int64_t(1) << 30))
        return true;
    error.clear();
    return false;
}

// ---- window manager ---------------------------------------------------------------------

bool X11Desktop::WindowManagerRunning() {
    auto check = [&](Window w, Window& out) {
        Atom type;
        int format;
        unsigned long items, after;
        unsigned char* data = nullptr;
        out = 0;
        if (XGetWindowProperty(dpy_, w, atoms_._NET_SUPPORTING_WM_CHECK, 0, 1, False, XA_WINDOW, &type, &format,
                               &items, &after, &data) == Success && data) {
            if (items == 1) out = static_cast<Window>(reinterpret_cast<long*>(data)[0]);
            XFree(data);
        }
    };
    Window child = 0, self = 0;
    check(root_, child);
    if (!child) return false;
    X11ErrorTrap trap(dpy_);  // a stale check window is gone
    check(child, self);
    return !trap.Failed() && self == child;
}

bool X11Desktop::WindowManagerSupports(Atom hint) {
    Atom type;
    int format;
    unsigned long items, after;
    unsigned char* data = nullptr;
    bool found = false;
    if (XGetWindowProperty(dpy_, root_, atoms_._NET_SUPPORTED, 0, 4096, False, XA_ATOM, &type, &format, &items, &after,
                           &data) == Success && data) {
        const long* v = reinterpret_cast<long*>(data);
        found = std::find(v, v + items, static_cast<long>(hint)) != v + items;
        XFree(data);
    }
    return found;
}

void X11Desktop::SendWmState(Win& w, bool add, Atom state) {
    XEvent ev{};
    ev.xclient.type = ClientMessage;
    ev.xclient.window = w.xid;
    ev.xclient.message_type = atoms_._NET_WM_STATE;
    ev.xclient.format = 32;
    ev.xclient.data.l[0] = add ? 1 : 0;
    ev.xclient.data.l[1] = static_cast<long>(state);
    ev.xclient.data.l[3] = 1;  // from an application
    XSendEvent(dpy_, root_, False, SubstructureNotifyMask | SubstructureRedirectMask, &ev);
}

void X11Desktop::WriteWmState(Win& w, bool maximized) {
    std::vector<long> states;
    if (w.topmost) states.push_back(static_cast<long>(atoms_._NET_WM_STATE_ABOVE));
    if (maximized) {
        states.push_back(static_cast<long>(atoms_._NET_WM_STATE_MAXIMIZED_VERT));
        states.push_back(static_cast<long>(atoms_._NET_WM_STATE_MAXIMIZED_HORZ));
    }
    XChangeProperty(dpy_, w.xid, atoms_._NET_WM_STATE, XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(states.data()), static_cast<int>(states.size()));
}

void X11Desktop::WriteNormalHints(Win& w) {
    XSizeHints* hints = XAllocSizeHints();
    // Static gravity: the position we give is the client's, and we add the frame ourselves.
    hints->flags = PPosition | USPosition | PWinGravity;
    hints->win_gravity = StaticGravity;
    const TRect& p = Primary();
    hints->x = w.outer.x + p.left + w.ext.left;
    hints->y = w.outer.y + p.top + w.ext.top;
    if (w.frame != FrameKind::Sizeable) {
        hints->flags |= PMinSize | PMaxSize;
        hints->min_width = hints->max_width = w.clientW;
        hints->min_height = hints->max_height = w.clientH;
    }
    XSetWMNormalHints(dpy_, w.xid, hints);
    XFree(hints);
}

void X11Desktop::Place(Win& w) {
    const TRect& p = Primary();
    const Extents e = w.managed ? w.ext : Extents{};
    XMoveResizeWindow(dpy_, w.xid, w.outer.x + p.left + e.left, w.outer.y + p.top + e.top,
                      static_cast<unsigned>(std::max(1, w.clientW)), static_cast<unsigned>(std::max(1, w.clientH)));
}

void X11Desktop::SetTopmost(Win& w, bool on) {
    w.topmost = on;
    if (!w.managed) return;
    if (!WindowManagerRunning()) {
        WriteWmState(w, false);
        if (on) XRaiseWindow(dpy_, w.xid);
    } else if (w.visible) {
        SendWmState(w, on, atoms_._NET_WM_STATE_ABOVE);
    } else {
        WriteWmState(w, false);
    }
}

void X11Desktop::ReadFrameExtents(Win& w) {
    Atom type;
    int format;
    unsigned long items, after;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(dpy_, w.xid, atoms_._NET_FRAME_EXTENTS, 0, 4, False, XA_CARDINAL, &type, &format, &items,
                           &after, &data) != Success || !data) {
        return;
    }
    if (items == 4) {
        const long* v = reinterpret_cast<long*>(data);
        const Extents e{static_cast<std::int32_t>(v[0]), static_cast<std::int32_t>(v[1]),
                        static_cast<std::int32_t>(v[2]), static_cast<std::int32_t>(v[3])};
        const bool changed = e != w.ext;
        w.ext = e;
        w.extentsKnown = true;
        // The outer rectangle keeps its place when the frame turns out other than expected.
        if (changed && w.visible) Place(w);
    }
    XFree(data);
}

// ---- windows ------------------------------------------------------------------------------

HWND X11Desktop::CreateWindow(const WindowDesc& desc, WindowProc* proc) {
    auto w = std::make_unique<Win>();
    w->proc = proc;
    w->frame = desc.frame;
    w->managed = desc.frame == FrameKind::Single || desc.frame == FrameKind::Sizeable;
    w->minimizeBox = desc.minimizeBox;
    w->maximizeBox = desc.maximizeBox;
    w->clientW = std::max(1, desc.clientWidth);
    w->clientH = std::max(1, desc.clientHeight);
    w->outer = {desc.left, desc.top};

    XSetWindowAttributes attrs{};
    attrs.event_mask = kEventMask;
    attrs.background_pixmap = None;  // our presents cover everything; no clearing, no flicker
    attrs.bit_gravity = NorthWestGravity;
    attrs.override_redirect = w->managed ? False : True;
    attrs.save_under = desc.frame == FrameKind::Tooltip ? True : False;
    attrs.colormap = DefaultColormap(dpy_, screen_);
    const TRect& p = Primary();
    w->xid = XCreateWindow(dpy_, root_, w->outer.x + p.left, w->outer.y + p.top, static_cast<unsigned>(w->clientW),
                           static_cast<unsigned>(w->clientH), 0, depth_, InputOutput, visual_,
                           CWEventMask | CWBackPixmap | CWBitGravity | CWOverrideRedirect | CWSaveUnder | CWColormap,
                           &attrs);
    Win& win = *w;
    const HWND hwnd = static_cast<HWND>(win.xid);
    windows_[hwnd] = std::move(w);

    XClassHint cls{const_cast<char*>("tintorel"), const_cast<char*>("Tintorel")};
    XWMHints wm{};
    wm.flags = InputHint | StateHint;
    wm.input = desc.frame == FrameKind::Tooltip ? False : True;
    wm.initial_state = NormalState;
    Xutf8SetWMProperties(dpy_, win.xid, desc.title.c_str(), desc.title.c_str(), nullptr, 0, nullptr, &wm, &cls);
    SetWindowText(hwnd, desc.title);
    Atom protocols[] = {atoms_.WM_DELETE_WINDOW, atoms_._NET_WM_PING};
    XSetWMProtocols(dpy_, win.xid, protocols, 2);
    const long pid = getpid();
    XChangeProperty(dpy_, win.xid, atoms_._NET_WM_PID, XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&pid), 1);
    const long type = static_cast<long>(desc.frame == FrameKind::Tooltip ? atoms_._NET_WM_WINDOW_TYPE_TOOLTIP
                                                                         : atoms_._NET_WM_WINDOW_TYPE_NORMAL);
    XChangeProperty(dpy_, win.xid, atoms_._NET_WM_WINDOW_TYPE, XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&type), 1);
    if (desc.owner) XSetTransientForHint(dpy_, win.xid, static_cast<Window>(desc.owner));
    if (win.managed) {
        long functions = MWM_FUNC_MOVE | MWM_FUNC_CLOSE;
        if (desc.minimizeBox) functions |= MWM_FUNC_MINIMIZE;
        if (desc.maximizeBox) functions |= MWM_FUNC_MAXIMIZE;
        if (desc.frame == FrameKind::Sizeable) functions |= MWM_FUNC_RESIZE;
        const long motif[5] = {MWM_HINTS_FUNCTIONS, functions, 0, 0, 0};
        XChangeProperty(dpy_, win.xid, atoms_._MOTIF_WM_HINTS, atoms_._MOTIF_WM_HINTS, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(motif), 5);
        WriteNormalHints(win);
    }
    if (desc.icon && !desc.icon->Empty()) {
        std::vector<long> icon{desc.icon->width, desc.icon->height};
        icon.insert(icon.end(), desc.icon->pixels.begin(), desc.icon->pixels.end());
        XChangeProperty(dpy_, win.xid, atoms_._NET_WM_ICON, XA_CARDINAL, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(icon.data()), static_cast<int>(icon.size()));
    }
    if (im_) {
        win.ic = XCreateIC(im_, XNInputStyle, XIMPreeditNothing | XIMStatusNothing, XNClientWindow, win.xid,
                           XNFocusWindow, win.xid, nullptr);
        long filter = 0;
        if (win.ic && !XGetICValues(win.ic, XNFilterEvents, &filter, nullptr) && filter)
            XSelectInput(dpy_, win.xid, kEventMask | filter);
    }
    // The frame's size must be known before the first placement, which is computed from the
    // outer size; a window manager that does not answer in time leaves it at zero for now.
    if (win.managed && WindowManagerRunning() && WindowManagerSupports(atoms_._NET_REQUEST_FRAME_EXTENTS)) {
        XEvent ev{};
        ev.xclient.type = ClientMessage;
        ev.xclient.window = win.xid;
        ev.xclient.message_type = atoms_._NET_REQUEST_FRAME_EXTENTS;
        ev.xclient.format = 32;
        XSendEvent(dpy_, root_, False, SubstructureNotifyMask | SubstructureRedirectMask, &ev);
        Pump([&win] { return win.extentsKnown; }, kFrameExtentsWaitMs);
    }
    return hwnd;
}

void X11Desktop::DestroyWindow(HWND hwnd) {
    Win* w = Find(hwnd);
    if (!w) return;
    if (w->grabbed) {
        XUngrabKeyboard(dpy_, CurrentTime);
        XUngrabPointer(dpy_, CurrentTime);
    }
    if (capture_ == hwnd) ReleaseCapture();
    if (focus_ == hwnd) focus_ = 0;
    std::erase_if(timers_, [&](const Timer& t) { return t.hwnd == hwnd; });
    std::erase_if(queue_, [&](const Queued& q) { return q.msg.hwnd == hwnd; });
    DropKept(*w);
    if (w->ic) XDestroyIC(w->ic);
    XDestroyWindow(dpy_, w->xid);
    windows_.erase(hwnd);
    XFlush(dpy_);
}

void X11Desktop::GrabInput(Win& w) {
    // The overlay is override-redirect, so the window manager never focuses it: it takes the
    // keyboard and the pointer itself, retrying while another client still holds them.
    Pump([&w] { return w.mapped; }, kMapWaitMs);
    bool keyboard = false, pointer = false;
    for (int attempt = 0; attempt < 20 && !(keyboard && pointer); ++attempt) {
        if (!keyboard) keyboard = XGrabKeyboard(dpy_, w.xid, True, GrabModeAsync, GrabModeAsync, CurrentTime) == GrabSuccess;
        if (!pointer)
            pointer = XGrabPointer(dpy_, w.xid, True, ButtonPressMask | ButtonReleaseMask | PointerMotionMask,
                                   GrabModeAsync, GrabModeAsync, w.xid, None, CurrentTime) == GrabSuccess;
        if (!(keyboard && pointer)) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    w.grabbed = keyboard || pointer;
    if (keyboard) HandleFocus(w, true);
}

void X11Desktop::ShowWindow(HWND hwnd, ShowCmd cmd) {
    Win* w = Find(hwnd);
    if (!w) return;
    if (cmd == ShowCmd::Hide) {
        if (!w->visible) return;
        if (w->grabbed) {
            XUngrabKeyboard(dpy_, CurrentTime);
            XUngrabPointer(dpy_, CurrentTime);
            w->grabbed = false;
            if (focus_ == hwnd) HandleFocus(*w, false);
        }
        if (w->managed)
            XWithdrawWindow(dpy_, w->xid, screen_);
        else
            XUnmapWindow(dpy_, w->xid);
        w->visible = false;
        w->unmapPending = true;
        // A full-screen popup shows a new picture each time: the last one presented must not
        // come back on the next show's exposure, and its memory is not held meanwhile.
        if (!w->managed && w->frame != FrameKind::Tooltip) DropKept(*w);
        XFlush(dpy_);
        return;
    }
    const bool maximize = cmd == ShowCmd::ShowMaximized;
    if (maximize && !w->managed) {
        const TRect& p = Primary();
        w->outer = {0, 0};
        if (w->clientW != p.Width() || w->clientH != p.Height()) {
            w->clientW = p.Width();
            w->clientH = p.Height();
            Post(hwnd, WM_SIZE, 2 /* SIZE_MAXIMIZED */, MakeMouseLParam(w->clientW, w->clientH));
        }
        Place(*w);
        InvalidateRect(hwnd, nullptr);
    }
    const bool wm = w->managed && WindowManagerRunning();
    if (!w->visible) {
        if (w->managed) {
            WriteNormalHints(*w);
            WriteWmState(*w, maximize);
            if (cmd == ShowCmd::ShowNoActivate) {
                const long zero = 0;  // a user time of 0 asks the window manager not to focus it
                XChangeProperty(dpy_, w->xid, atoms_._NET_WM_USER_TIME, XA_CARDINAL, 32, PropModeReplace,
                                reinterpret_cast<const unsigned char*>(&zero), 1);
            } else {
                XDeleteProperty(dpy_, w->xid, atoms_._NET_WM_USER_TIME);
            }
            Place(*w);
            w->checkPlacement = wm;
        }
        XMapRaised(dpy_, w->xid);
        w->visible = true;
    }
    // Some window managers drop the state across a hide and a show: it is asserted again.
    if (wm && w->topmost) SendWmState(*w, true, atoms_._NET_WM_STATE_ABOVE);
    if (maximize && !w->managed) GrabInput(*w);
    XFlush(dpy_);
}

bool X11Desktop::IsWindowVisible(HWND hwnd) {
    Win* w = Find(hwnd);
    return w && w->visible;
}

void X11Desktop::SetWindowPos(HWND hwnd, HWND insertAfter, std::int32_t x, std::int32_t y, std::int32_t cx,
                               std::int32_t cy, std::uint32_t flags) {
    Win* w = Find(hwnd);
    if (!w) return;
    const Extents e = w->managed ? w->ext : Extents{};
    bool geometry = false;
    if (!(flags & SWP_NOMOVE)) {
        w->outer = {x, y};
        geometry = true;
    }
    if (!(flags & SWP_NOSIZE)) {
        w->clientW = std::max(1, cx - e.left - e.right);
        w->clientH = std::max(1, cy - e.top - e.bottom);
        geometry = true;
    }
    if (geometry) {
        if (w->managed) WriteNormalHints(*w);
        Place(*w);
    }
    if (!(flags & SWP_NOZORDER)) {
        if (insertAfter == HWND_TOPMOST || insertAfter == HWND_NOTOPMOST) {
            SetTopmost(*w, insertAfter == HWND_TOPMOST);
        } else if (insertAfter == HWND_TOP) {
            XRaiseWindow(dpy_, w->xid);
        } else if (insertAfter == HWND_BOTTOM) {
            XLowerWindow(dpy_, w->xid);
        }
    }
    XFlush(dpy_);
}

TRect X11Desktop::GetWindowRect(HWND hwnd) {
    Win* w = Find(hwnd);
    if (!w) return {};
    const Extents e = w->managed ? w->ext : Extents{};
    return {w->outer.x, w->outer.y, w->outer.x + e.left + w->clientW + e.right,
            w->outer.y + e.top + w->clientH + e.bottom};
}

TRect X11Desktop::GetClientRect(HWND hwnd) {
    Win* w = Find(hwnd);
    return w ? TRect{0, 0, w->clientW, w->clientH} : TRect{};
}

TPoint X11Desktop::ClientToScreen(HWND hwnd, TPoint p) {
    Win* w = Find(hwnd);
    if (!w) return p;
    const Extents e = w->managed ? w->ext : Extents{};
    return {w->outer.x + e.left + p.x, w->outer.y + e.top + p.y};
}

void X11Desktop::SetWindowText(HWND hwnd, const std::string& utf8) {
    Win* w = Find(hwnd);
    if (!w) return;
    XChangeProperty(dpy_, w->xid, atoms_._NET_WM_NAME, atoms_.UTF8_STRING, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(utf8.data()), static_cast<int>(utf8.size()));
    char* list[] = {const_cast<char*>(utf8.c_str())};
    XTextProperty text{};
    if (Xutf8TextListToTextProperty(dpy_, list, 1, XStdICCTextStyle, &text) >= Success) {
        XSetWMName(dpy_, w->xid, &text);
        XFree(text.value);
    }
}

void X11Desktop::EnableWindow(HWND hwnd, bool enable) {
    if (Win* w = Find(hwnd)) w->enabled = enable;
}

bool X11Desktop::IsWindowEnabled(HWND hwnd) {
    Win* w = Find(hwnd);
    return w && w->enabled;
}

void X11Desktop::SetFocus(HWND hwnd) {
    Win* w = Find(hwnd);
    if (!w || !w->visible) return;
    if (w->managed && WindowManagerRunning()) {
        XEvent ev{};
        ev.xclient.type = ClientMessage;
        ev.xclient.window = w->xid;
        ev.xclient.message_type = atoms_._NET_ACTIVE_WINDOW;
        ev.xclient.format = 32;
        ev.xclient.data.l[0] = 1;  // from an application
        ev.xclient.data.l[1] = CurrentTime;
        XSendEvent(dpy_, root_, False, SubstructureNotifyMask | SubstructureRedirectMask, &ev);
    } else if (w->mapped) {
        XSetInputFocus(dpy_, w->xid, RevertToParent, CurrentTime);
    }
    XFlush(dpy_);
}

HWND X11Desktop::GetFocus() { return focus_; }

void X11Desktop::SetCapture(HWND hwnd) {
    Win* w = Find(hwnd);
    if (!w) return;
    // Without owner events every pointer event comes to the capturing window, as on Windows.
    if (XGrabPointer(dpy_, w->xid, False, ButtonPressMask | ButtonReleaseMask | PointerMotionMask, GrabModeAsync,
                     GrabModeAsync, None, None, CurrentTime) == GrabSuccess)
        capture_ = hwnd;
}

void X11Desktop::ReleaseCapture() {
    if (!capture_) return;
    capture_ = 0;
    XUngrabPointer(dpy_, CurrentTime);
    XFlush(dpy_);
}

bool X11Desktop::IsKeyDown(std::uint32_t vk) {
    switch (vk) {
        case VK_SHIFT: return lastState_ & ShiftMask;
        case VK_CONTROL: return lastState_ & ControlMask;
        case VK_MENU: return lastState_ & Mod1Mask;
        case 0x01: return lastState_ & Button1Mask;  // VK_LBUTTON
        case 0x02: return lastState_ & Button3Mask;  // VK_RBUTTON
        case 0x04: return lastState_ & Button2Mask;  // VK_MBUTTON
        default: return vk < keysDown_.size() && keysDown_[vk];
    }
}

// ---- painting -------------------------------------------------------------------------------

void X11Desktop::InvalidateRect(HWND hwnd, const TRect* rect) {
    Win* w = Find(hwnd);
    if (!w) return;
    const TRect client{0, 0, w->clientW, w->clientH};
    w->dirty = w->dirty.Union(rect ? rect->Intersect(client) : client);
}

TRect X11Desktop::BeginPaint(HWND hwnd) {
    Win* w = Find(hwnd);
    if (!w) return {};
    const TRect r = w->dirty;
    w->dirty = {};
    return r;
}

void X11Desktop::DropKept(Win& w) {
    if (w.kept) XFreePixmap(dpy_, w.kept);
    w.kept = 0;
    w.keptSize = {};
    w.presented = {};
}

void X11Desktop::Present(HWND hwnd, const PixelBuffer& piece, TPoint at) {
    Win* w = Find(hwnd);
    if (!w || piece.Empty()) return;
    const TRect a = TRect{at.x, at.y, at.x + piece.width, at.y + piece.height}.Intersect({0, 0, w->clientW, w->clientH});
    if (a.IsEmpty()) return;
    const TSize size{w->clientW, w->clientH};
    if (w->keptSize != size) {
        DropKept(*w);
        w->keptSize = size;
        // A server short of memory refuses the pixmap: then presents go straight to the window.
        X11ErrorTrap trap(dpy_);
        w->kept = XCreatePixmap(dpy_, root_, static_cast<unsigned>(size.cx), static_cast<unsigned>(size.cy),
                                static_cast<unsigned>(depth_));
        if (trap.Failed()) w->kept = 0;
    }
    const int rows = band_->RowsFor(a.Width());
    if (rows <= 0) return;
    // Through the band into the kept pixmap, a piece at a time, then one copy to the window.
    const Drawable target = w->kept ? w->kept : w->xid;
    for (int y = a.top; y < a.bottom; y += rows) {
        const int n = std::min(rows, a.bottom - y);
        band_->Reshape(a.Width(), n);
        format_.RgbToImage(piece, a.left - at.x, y - at.y, a.Width(), n, band_->Image(), 0, 0);
        band_->Put(target, gc_, 0, 0, a.left, y, a.Width(), n);
    }
    if (w->kept) {
        XCopyArea(dpy_, w->kept, w->xid, gc_, a.left, a.top, static_cast<unsigned>(a.Width()),
                  static_cast<unsigned>(a.Height()), a.left, a.top);
        w->presented = w->presented.Union(a);
    }
    XFlush(dpy_);
}

// ---- messages -------------------------------------------------------------------------------

std::uint64_t X11Desktop::TickCount() {
    return static_cast<std::uint64_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start_).count());
}

void X11Desktop::Post(HWND hwnd, std::uint32_t message, WPARAM wParam, LPARAM lParam, std::optional<unsigned> state,
                       std::string text) {
    Queued q;
    q.msg = {hwnd, message, wParam, lParam, static_cast<std::uint32_t>(TickCount()), lastPointer_};
    q.state = state;
    q.text = std::move(text);
    // Only the latest of a run of pointer moves matters.
    if (message == WM_MOUSEMOVE && !queue_.empty() && queue_.back().msg.message == WM_MOUSEMOVE &&
        queue_.back().msg.hwnd == hwnd) {
        queue_.back() = std::move(q);
        return;
    }
    queue_.push_back(std::move(q));
}

void X11Desktop::PostMessage(HWND hwnd, std::uint32_t message, WPARAM wParam, LPARAM lParam) {
    Post(hwnd, message, wParam, lParam);
}

void X11Desktop::PostQuitMessage(int code) { Post(0, WM_QUIT, static_cast<WPARAM>(code), 0); }

void X11Desktop::SetTimer(HWND hwnd, std::uintptr_t id, std::uint32_t ms) {
    KillTimer(hwnd, id);
    const std::uint32_t interval = std::max(ms, kMinTimerMs);
    timers_.push_back({hwnd, id, interval, Clock::now() + std::chrono::milliseconds(interval)});
}

void X11Desktop::KillTimer(HWND hwnd, std::uintptr_t id) {
    std::erase_if(timers_, [&](const Timer& t) { return t.hwnd == hwnd && t.id == id; });
}

void X11Desktop::DrainEvents() {
    while (XPending(dpy_)) {
        XEvent ev;
        XNextEvent(dpy_, &ev);
        HandleEvent(ev);
    }
}

void X11Desktop::WaitForEvents(std::optional<Clock::time_point> until) {
    XFlush(dpy_);
    if (XEventsQueued(dpy_, QueuedAlready)) return;
    int timeout = -1;
    if (until) {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(*until - Clock::now()).count();
        timeout = static_cast<int>(std::clamp<long long>(left, 0, 24 * 3600 * 1000));
    }
    pollfd fd{ConnectionNumber(dpy_), POLLIN, 0};
    // A hang-up shows as readable too: the next read then meets the end and ends the program.
    poll(&fd, 1, timeout);
}

bool X11Desktop::Pump(const std::function<bool()>& done, int timeoutMs) {
    const auto until = Clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        if (done()) return true;
        if (XPending(dpy_)) {
            XEvent ev;
            XNextEvent(dpy_, &ev);
            HandleEvent(ev);
            continue;
        }
        if (Clock::now() >= until) return done();
        WaitForEvents(until);
    }
}

bool X11Desktop::NextMessage(TMsg& msg, bool wait) {
    for (;;) {
        DrainEvents();
        clipboard_->DropStalledTransfers();
        if (!queue_.empty()) {
            Queued q = std::move(queue_.front());
            queue_.pop_front();
            msg = q.msg;
            if (q.state) lastState_ = *q.state;
            const bool down = msg.message == WM_KEYDOWN || msg.message == WM_SYSKEYDOWN;
            const bool up = msg.message == WM_KEYUP || msg.message == WM_SYSKEYUP;
            if ((down || up) && msg.wParam < keysDown_.size()) keysDown_[msg.wParam] = down;
            if (down) {
                lastKeyMsg_ = msg;
                lastKeyText_ = std::move(q.text);
            }
            return true;
        }
        // Painting comes when nothing else waits, then timers, as on Windows.
        for (auto& [hwnd, w] : windows_) {
            if (w->mapped && !w->dirty.IsEmpty()) {
                msg = {hwnd, WM_PAINT, 0, 0, static_cast<std::uint32_t>(TickCount()), lastPointer_};
                return true;
            }
        }
        const auto now = Clock::now();
        Timer* due = nullptr;
        for (Timer& t : timers_)
            if (t.due <= now && (!due || t.due < due->due)) due = &t;
        if (due) {
            due->due = now + std::chrono::milliseconds(due->interval);
            msg = {due->hwnd, WM_TIMER, due->id, 0, static_cast<std::uint32_t>(TickCount()), lastPointer_};
            return true;
        }
        if (!wait) return false;
        std::optional<Clock::time_point> until = clipboard_->NextDeadline();
        for (const Timer& t : timers_)
            if (!until || t.due < *until) until = t.due;
        WaitForEvents(until);
    }
}

bool X11Desktop::GetMessage(TMsg& msg) {
    NextMessage(msg, true);
    return msg.message != WM_QUIT;
}

bool X11Desktop::PeekMessage(TMsg& msg) { return NextMessage(msg, false); }

void X11Desktop::TranslateMessage(const TMsg& msg) {
    if (msg.message != WM_KEYDOWN && msg.message != WM_SYSKEYDOWN) return;
    if (msg.hwnd != lastKeyMsg_.hwnd || msg.wParam != lastKeyMsg_.wParam || msg.lParam != lastKeyMsg_.lParam ||
        msg.time != lastKeyMsg_.time || lastKeyText_.empty())
        return;
    const std::uint32_t message = msg.message == WM_SYSKEYDOWN ? WM_SYSCHAR : WM_CHAR;
    const std::vector<std::uint32_t> cps = CodePoints(lastKeyText_);
    lastKeyText_.clear();
    // The characters come next, before anything queued after the key.
    for (auto it = cps.rbegin(); it != cps.rend(); ++it) {
        Queued q;
        q.msg = {msg.hwnd, message, *it, msg.lParam, msg.time, msg.pt};
        queue_.push_front(std::move(q));
    }
}

LRESULT X11Desktop::DispatchMessage(const TMsg& msg) {
    Win* w = Find(msg.hwnd);
    if (!w || !w->proc) return 0;
    return w->proc->WndProc(msg.hwnd, msg.message, msg.wParam, msg.lParam);
}

// ---- X events -------------------------------------------------------------------------------

void X11Desktop::HandleKey(Win& w, XKeyEvent& ev) {
    const std::uint32_t vk = VirtualKeyFromKeysym(XLookupKeysym(&ev, 0));
    unsigned state = ev.state;
    // The event's state is from before the key: a modifier's own press or release adjusts it.
    const bool press = ev.type == KeyPress;
    const unsigned modifier = vk == VK_SHIFT ? ShiftMask : vk == VK_CONTROL ? ControlMask : vk == VK_MENU ? Mod1Mask : 0;
    state = press ? (state | modifier) : (state & ~modifier);
    const bool alt = state & Mod1Mask;
    const bool sys = (alt && !(state & ControlMask)) || vk == VK_F10;
    LPARAM lParam = 1 | (static_cast<LPARAM>(ev.keycode & 0xFF) << 16);
    if (alt) lParam |= KF_ALTDOWN;
    const unsigned code = ev.keycode & 0xFF;
    if (press) {
        std::string text;
        char buf[64];
        KeySym ks = NoSymbol;
        if (w.ic) {
            Status status = 0;
            int n = Xutf8LookupString(w.ic, &ev, buf, sizeof buf, &ks, &status);
            if (status == XBufferOverflow) {
                std::string big(static_cast<std::size_t>(n), '\0');
                n = Xutf8LookupString(w.ic, &ev, big.data(), n, &ks, &status);
                text.assign(big.data(), static_cast<std::size_t>(std::max(0, n)));
            } else if (status == XLookupChars || status == XLookupBoth) {
                text.assign(buf, static_cast<std::size_t>(n));
            }
        } else {
            const int n = XLookupString(&ev, buf, sizeof buf, &ks, nullptr);
            text = Latin1ToUtf8(buf, n);
        }
        if (pressedKeycodes_[code]) lParam |= KF_REPEAT;
        pressedKeycodes_[code] = true;
        Post(w.xid, sys ? WM_SYSKEYDOWN : WM_KEYDOWN, vk, lParam, state, std::move(text));
    } else {
        pressedKeycodes_[code] = false;
        lParam |= KF_REPEAT | (LPARAM(1) << 31);
        Post(w.xid, sys ? WM_SYSKEYUP : WM_KEYUP, vk, lParam, state);
    }
}

void X11Desktop::HandleButton(Win& w, const XButtonEvent& ev) {
    lastPointer_ = ToScreen(ev.x_root, ev.y_root);
    const bool press = ev.type == ButtonPress;
    if (ev.button == 4 || ev.button == 5) {
        if (!press) return;
        const int delta = ev.button == 4 ? 120 : -120;
        Post(w.xid, WM_MOUSEWHEEL, (static_cast<WPARAM>(delta & 0xFFFF) << 16) | MouseKeys(ev.state),
             MakeMouseLParam(ev.x, ev.y), ev.state);
        return;
    }
    unsigned mask;
    std::uint32_t message;
    switch (ev.button) {
        case 1: mask = Button1Mask; message = press ? WM_LBUTTONDOWN : WM_LBUTTONUP; break;
        case 2: mask = Button2Mask; message = press ? WM_MBUTTONDOWN : WM_MBUTTONUP; break;
        case 3: mask = Button3Mask; message = press ? WM_RBUTTONDOWN : WM_RBUTTONUP; break;
        default: return;
    }
    const unsigned state = press ? (ev.state | mask) : (ev.state & ~mask);
    Post(w.xid, message, MouseKeys(state), MakeMouseLParam(ev.x, ev.y), state);
}

void X11Desktop::HandleFocus(Win& w, bool in) {
    const HWND hwnd = w.xid;
    if (in) {
        if (focus_ == hwnd) return;
        if (Win* old = Find(focus_)) HandleFocus(*old, false);
        focus_ = hwnd;
        if (w.ic) XSetICFocus(w.ic);
        Post(hwnd, WM_ACTIVATE, 1, 0);
        Post(hwnd, WM_SETFOCUS, 0, 0);
    } else {
        if (focus_ != hwnd) return;
        focus_ = 0;
        if (w.ic) XUnsetICFocus(w.ic);
        // Keys held while the focus leaves never see their release here.
        pressedKeycodes_.reset();
        Post(hwnd, WM_ACTIVATE, 0, 0);
        Post(hwnd, WM_KILLFOCUS, 0, 0);
    }
}

void X11Desktop::HandleConfigure(Win& w, const XConfigureEvent& ev) {
    if (ev.width != w.clientW || ev.height != w.clientH) {
        if (w.frame == FrameKind::Single) {
            // A fixed window keeps its size, whoever asked for another.
            XResizeWindow(dpy_, w.xid, static_cast<unsigned>(w.clientW), static_cast<unsigned>(w.clientH));
        } else {
            w.clientW = ev.width;
            w.clientH = ev.height;
            Post(w.xid, WM_SIZE, 0, MakeMouseLParam(w.clientW, w.clientH));
            InvalidateRect(w.xid, nullptr);
        }
    }
    // Real events of a framed window are relative to the frame; synthetic ones, and all of an
    // unframed window, are in root coordinates.
    if (!ev.send_event && w.reparented) return;
    const Extents e = w.managed ? w.ext : Extents{};
    const TPoint actual = ToScreen(ev.x - e.left, ev.y - e.top);
    if (w.checkPlacement && ev.send_event) {
        w.checkPlacement = false;
        if (actual != w.outer) {
            Place(w);  // the window manager put it elsewhere: once more, where we want it
            return;
        }
    }
    if (!w.checkPlacement) w.outer = actual;
}

void X11Desktop::HandleEvent(XEvent& ev) {
    if (XFilterEvent(&ev, None)) return;
    if (clipboard_->HandleEvent(ev)) return;
    if (randrEvent_ >= 0 && ev.type == randrEvent_ + RRScreenChangeNotify) {
        XRRUpdateConfiguration(&ev);
        screenValid_ = false;
        return;
    }
    Win* w = FindX(ev.xany.window);
    if (!w) return;
    const HWND hwnd = w->xid;
    switch (ev.type) {
        case KeyPress:
        case KeyRelease:
            if (w->enabled) HandleKey(*w, ev.xkey);
            break;
        case ButtonPress:
        case ButtonRelease:
            if (w->enabled) HandleButton(*w, ev.xbutton);
            break;
        case MotionNotify:
            lastPointer_ = ToScreen(ev.xmotion.x_root, ev.xmotion.y_root);
            if (w->enabled)
                Post(hwnd, WM_MOUSEMOVE, MouseKeys(ev.xmotion.state), MakeMouseLParam(ev.xmotion.x, ev.xmotion.y),
                     ev.xmotion.state);
            break;
        case LeaveNotify:
            if (ev.xcrossing.mode == NotifyNormal && ev.xcrossing.detail != NotifyInferior)
                Post(hwnd, WM_MOUSELEAVE, 0, 0);
            break;
        case FocusIn:
        case FocusOut:
            if (ev.xfocus.detail != NotifyPointer && ev.xfocus.detail != NotifyPointerRoot &&
                ev.xfocus.detail != NotifyDetailNone && ev.xfocus.detail != NotifyInferior)
                HandleFocus(*w, ev.type == FocusIn);
            break;
        case Expose: {
            const TRect r{ev.xexpose.x, ev.xexpose.y, ev.xexpose.x + ev.xexpose.width, ev.xexpose.y + ev.xexpose.height};
            // What was presented last is kept: put it back at once. Only what was never
            // presented asks the toolkit to paint.
            if (w->kept && r.Intersect(w->presented) == r)
                XCopyArea(dpy_, w->kept, w->xid, gc_, r.left, r.top, static_cast<unsigned>(r.Width()),
                          static_cast<unsigned>(r.Height()), r.left, r.top);
            else
                InvalidateRect(hwnd, &r);
            break;
        }
        case ConfigureNotify:
            HandleConfigure(*w, ev.xconfigure);
            break;
        case ReparentNotify:
            w->reparented = ev.xreparent.parent != root_;
            break;
        case MapNotify:
            w->mapped = true;
            break;
        case UnmapNotify:
            w->mapped = false;
            break;
        case PropertyNotify:
            if (ev.xproperty.atom == atoms_._NET_FRAME_EXTENTS) ReadFrameExtents(*w);
            break;
        case ClientMessage:
            if (ev.xclient.message_type == atoms_.WM_PROTOCOLS) {
                const Atom protocol = static_cast<Atom>(ev.xclient.data.l[0]);
                if (protocol == atoms_.WM_DELETE_WINDOW) {
                    Post(hwnd, WM_CLOSE, 0, 0);
                } else if (protocol == atoms_._NET_WM_PING) {
                    XEvent reply = ev;
                    reply.xclient.window = root_;
                    XSendEvent(dpy_, root_, False, SubstructureNotifyMask | SubstructureRedirectMask, &reply);
                }
            }
            break;
        default:
            break;
    }
}

// ---- clipboard and text ---------------------------------------------------------------------

bool X11Desktop::OpenClipboard(HWND) {
    if (clipboardOpen_) return false;
    // Owning the selection is what opening means here: when it cannot be had, nothing changes.
    if (!clipboard_->Own()) return false;
    clipboardOpen_ = true;
    return true;
}

void X11Desktop::EmptyClipboard() {
    if (clipboardOpen_) clipboard_->Clear();
}

void X11Desktop::SetClipboardText(const std::string& text) {
    if (clipboardOpen_) clipboard_->SetText(text);
}

bool X11Desktop::SetClipboardBitmap(const PixelBuffer& picture, int bitsPerPixel) {
    if (!clipboardOpen_ || picture.Empty()) return false;
    try {
        clipboard_->SetPicture(picture, bitsPerPixel);
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

void X11Desktop::CloseClipboard() {
    clipboardOpen_ = false;
    XFlush(dpy_);
}

bool X11Desktop::GetClipboardText(std::string& text) { return clipboard_->ReadText(text); }

FontEngine& X11Desktop::Fonts() {
    if (!fonts_) fonts_ = std::make_unique<FreeTypeFonts>();
    return *fonts_;
}

std::int32_t X11Desktop::TextHeight() {
    if (!textHeight_) {
        double dpi = 96;
        if (const char* resources = XResourceManagerString(dpy_)) {
            XrmInitialize();
            if (XrmDatabase db = XrmGetStringDatabase(resources)) {
                char* type = nullptr;
                XrmValue value{};
                if (XrmGetResource(db, "Xft.dpi", "Xft.Dpi", &type, &value) && value.addr) {
                    const double d = std::strtod(value.addr, nullptr);
                    if (d > 0) dpi = d;
                }
                XrmDestroyDatabase(db);
            }
        }
        textHeight_ = static_cast<std::int32_t>(std::lround(13 * dpi / 96));
    }
    return *textHeight_;
}

}  // namespace plat
