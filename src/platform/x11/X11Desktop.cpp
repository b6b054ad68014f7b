#include "platform/x11/X11Desktop.h"

#include <X11/XKBlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <X11/extensions/Xrandr.h>
#include <X11/extensions/shape.h>
#include <poll.h>

#include <algorithm>
#include <bit>
#include <cstdio>
#include <iostream>
#include <string_view>

#include "platform/freetype/FreeTypeFonts.h"
#include "platform/portal/PortalFileChooser.h"
#include "platform/x11/X11Clipboard.h"
#include "platform/x11/X11Errors.h"
#include "platform/x11/X11Image.h"
#include "platform/x11/X11ScreenDC.h"
#include "platform/x11/X11SharedPixels.h"

namespace plat {

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kFrameExtentsWaitMs = 500;  // some window managers never answer the request
constexpr int kUnmapWaitMs = 500;
constexpr auto kMapRetry = std::chrono::seconds(1);
constexpr auto kMapPatience = std::chrono::seconds(5);
constexpr auto kParentPatience = std::chrono::seconds(1);  // a manager's frame shows well within it
constexpr int kBandBytes = 1 << 20;

constexpr long kEventMask = ExposureMask | KeyPressMask | KeyReleaseMask | ButtonPressMask | ButtonReleaseMask |
                            PointerMotionMask | LeaveWindowMask | FocusChangeMask | StructureNotifyMask |
                            PropertyChangeMask;

// Xwayland names its outputs XWAYLAND0, XWAYLAND1 ... (its extension of that name came later).
bool OnXwayland(Display* dpy, Window root) {
    int event = 0, error = 0;
    if (!XRRQueryExtension(dpy, &event, &error)) return false;
    bool found = false;
    if (XRRScreenResources* res = XRRGetScreenResourcesCurrent(dpy, root)) {
        for (int i = 0; i < res->noutput && !found; ++i)
            if (XRROutputInfo* info = XRRGetOutputInfo(dpy, res, res->outputs[i])) {
                found = std::string_view(info->name, static_cast<std::size_t>(info->nameLen)).starts_with("XWAYLAND");
                XRRFreeOutputInfo(info);
            }
        XRRFreeScreenResources(res);
    }
    return found;
}

}  // namespace

X11Desktop::X11Desktop(Display* dpy)
    : dpy_(dpy),
      screen_(DefaultScreen(dpy)),
      root_(RootWindow(dpy, screen_)),
      visual_(DefaultVisual(dpy, screen_)),
      depth_(DefaultDepth(dpy, screen_)),
      format_(visual_->red_mask, visual_->green_mask, visual_->blue_mask),
      monitors_(dpy_, root_),
      wm_(dpy_, root_, atoms_, monitors_),
      grabs_(dpy_) {
    X11ErrorTrap::InstallHandlers();
    poll_.Watch(ConnectionNumber(dpy_), POLLIN);
    atoms_.Intern(dpy_);

    int count = 0;
    if (XPixmapFormatValues* formats = XListPixmapFormats(dpy_, &count)) {
        for (int i = 0; i < count; ++i)
            if (formats[i].depth == depth_) bitsPerPixel_ = formats[i].bits_per_pixel;
        XFree(formats);
    }
    const int visualClass = visual_->c_class;
    palette_ = visualClass == PseudoColor || visualClass == StaticColor || visualClass == GrayScale ||
               visualClass == StaticGray;
    ReadColormap();
    shm_ = XShmQueryExtension(dpy_);
    // Xwayland shows an X client the X clients' windows only: the rest of the screen, and the
    // pointer outside them, are the compositor's.
    xwayland_ = OnXwayland(dpy_, root_);
    if (xwayland_)
        std::cerr << "tintorel: this X server is Xwayland, which lets the program read no other program's"
                     " pixels; start it with --platform wayland to read the screen\n";
    int shapeEvent = 0, shapeError = 0, shapeMajor = 0, shapeMinor = 0;
    shape_ = XShapeQueryExtension(dpy_, &shapeEvent, &shapeError) &&
             XShapeQueryVersion(dpy_, &shapeMajor, &shapeMinor) && (shapeMajor > 1 || shapeMinor >= 1);
    if (shm_) X11SharedPixels::Instance().Connect(dpy_);
    direct_ = bitsPerPixel_ == 32 &&
              (ImageByteOrder(dpy_) == LSBFirst) == (std::endian::native == std::endian::little) &&
              visual_->red_mask == 0xFF0000 && visual_->green_mask == 0xFF00 && visual_->blue_mask == 0xFF;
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
    gcv.function = GXinvert;
    gcv.plane_mask = 0x00FFFFFF;  // the colour bits: the fourth byte stays as it is
    invertGc_ = XCreateGC(dpy_, root_, GCGraphicsExposures | GCFunction | GCPlaneMask, &gcv);

    MakeClipboard();
}

void X11Desktop::MakeClipboard() {
    clipboard_.reset();
    XSetWindowAttributes attrs{};
    attrs.event_mask = PropertyChangeMask | StructureNotifyMask;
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
    X11SharedPixels::Instance().Disconnect(dpy_);
    XFreeGC(dpy_, gc_);
    XFreeGC(dpy_, invertGc_);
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

X11Desktop::Win* X11Desktop::FindX(Window xid) {
    // A window made again has an X window of its own under the handle it had.
    for (auto& [hwnd, w] : windows_)
        if (w->xid == xid) return w.get();
    return nullptr;
}

// ---- the screen ---------------------------------------------------------------------------

bool X11Desktop::GetCursorPos(TPoint& p) {
    Window rootRet, child;
    int rx, ry, wx, wy;
    unsigned mask;
    if (!XQueryPointer(dpy_, root_, &rootRet, &child, &rx, &ry, &wx, &wy, &mask)) return false;  // another screen
    p = lastPointer_ = monitors_.ToScreen(rx, ry);
    return true;
}

TSize X11Desktop::PrimaryDisplaySize() {
    const TRect& p = monitors_.Primary();
    return {p.Width(), p.Height()};
}

TRect X11Desktop::WorkArea() { return wm_.WorkArea(); }

int X11Desktop::ScreenBitsPerPixel() { return bitsPerPixel_; }

std::vector<std::uint32_t> X11Desktop::ScreenPalette() {
    ReadColormap();
    return format_.Colormap();  // empty on true-colour visuals
}

void X11Desktop::ReadColormap() {
    // Other programs allocate cells as they go: the colours are read afresh for each use.
    if (!palette_) return;
    std::vector<XColor> cells(static_cast<std::size_t>(std::max(visual_->map_entries, 0)));
    for (std::size_t i = 0; i < cells.size(); ++i) cells[i].pixel = i;
    XQueryColors(dpy_, DefaultColormap(dpy_, screen_), cells.data(), static_cast<int>(cells.size()));
    std::vector<std::uint32_t> colours;
    for (const XColor& c : cells)
        colours.push_back((static_cast<std::uint32_t>(c.red >> 8) << 16) |
                          (static_cast<std::uint32_t>(c.green >> 8) << 8) | (c.blue >> 8));
    if (colours != format_.Colormap()) format_ = X11PixelFormat(std::move(colours));
}

void X11Desktop::WaitForUnmaps() {
    // A window withdrawn from a window manager is gone from the screen once the manager has
    // given it back to the root (its frame is unmapped by then); an unframed one once unmapped.
    auto onScreen = [this] {
        for (auto& [hwnd, w] : windows_)
            if (w->life == X11Life::UnmapPending) return true;
        return false;
    };
    if (onScreen()) Pump([&] { return !onScreen(); }, kUnmapWaitMs);
    // One bounded wait per hide: a manager that never answers delays one read, not every one.
    for (auto& [hwnd, w] : windows_) w->UnmapSettled();
}

Capabilities X11Desktop::Caps() {
    Capabilities c;
    if (xwayland_) c.readsScreen = c.pointerEverywhere = false;
    return c;
}

std::string X11Desktop::Description() {
    const std::string name = DisplayString(dpy_);
    if (xwayland_) return "x11 (" + name + ", Xwayland): no other program's pixels, no pointer outside the program";
    return "x11 (" + name + "): the whole screen and the pointer everywhere";
}

std::unique_ptr<ScreenDC> X11Desktop::GetDC() {
    if (xwayland_) return nullptr;  // every read of the root would fail
    // A read of the screen must not show a window that we have just hidden.
    WaitForUnmaps();
    ReadColormap();
    const TRect& primary = monitors_.Primary();
    X11ScreenDC::Screen s;
    s.dpy = dpy_;
    s.root = root_;
    s.visual = visual_;
    s.depth = depth_;
    s.format = format_;
    s.direct = direct_;
    s.rootRect = monitors_.RootRect();
    s.primaryOrigin = {primary.left, primary.top};
    s.band = band_->Valid() ? band_.get() : nullptr;
    X11SharedPixels::Instance().KeepFor(static_cast<std::size_t>(primary.Width()) * primary.Height() * 4);
    return std::make_unique<X11ScreenDC>(s);
}

bool X11Desktop::CanCreateBitmap(std::int32_t w, std::int32_t h, std::string& error) {
    // X limits a drawable to 32767 pixels a side; beyond a gigabyte the memory is not there.
    if (w > 0 && h > 0 && w <= 32767 && h <= 32767 && static_cast<std::int64_t>(w) * h * 4 <= (std::int64_t(1) << 30))
        return true;
    error.clear();
    return false;
}

// ---- windows ------------------------------------------------------------------------------

HWND X11Desktop::CreateWindow(const WindowDesc& desc, WindowProc* proc) {
    auto w = std::make_unique<Win>();
    w->proc = proc;
    w->frame = desc.frame;
    w->managed = desc.frame == FrameKind::Single || desc.frame == FrameKind::Sizeable;
    w->clientW = std::max(1, desc.clientWidth);
    w->clientH = std::max(1, desc.clientHeight);
    w->minW = std::max(1, desc.minClientWidth);
    w->minH = std::max(1, desc.minClientHeight);
    w->outer = {desc.left, desc.top};
    w->desc = desc;
    MakeXWindow(*w);
    Win& win = *w;
    const HWND hwnd = win.hwnd = static_cast<HWND>(win.xid);
    windows_[hwnd] = std::move(w);
    core_.AddWindow(hwnd, proc);
    // The frame's size must be known before the first placement, which is computed from the
    // outer size; a window manager that does not answer in time leaves it at zero for now.
    if (wm_.RequestFrameExtents(win)) Pump([&win] { return win.extentsKnown; }, kFrameExtentsWaitMs);
    return hwnd;
}

void X11Desktop::MakeXWindow(Win& w) {
    const WindowDesc& desc = w.desc;
    XSetWindowAttributes attrs{};
    attrs.event_mask = kEventMask;
    attrs.background_pixmap = None;  // our presents cover everything; no clearing, no flicker
    attrs.bit_gravity = NorthWestGravity;
    attrs.override_redirect = w.managed ? False : True;
    attrs.save_under = desc.frame == FrameKind::Tooltip ? True : False;
    attrs.colormap = DefaultColormap(dpy_, screen_);
    const TRect& p = monitors_.Primary();
    w.xid = XCreateWindow(dpy_, root_, w.outer.x + p.left, w.outer.y + p.top, static_cast<unsigned>(w.clientW),
                          static_cast<unsigned>(w.clientH), 0, depth_, InputOutput, visual_,
                          CWEventMask | CWBackPixmap | CWBitGravity | CWOverrideRedirect | CWSaveUnder | CWColormap,
                          &attrs);
    // A tooltip takes no mouse input: an empty input shape lets the pointer through to the
    // window below, so moving onto the hint does not leave the control it belongs to.
    if (desc.frame == FrameKind::Tooltip && shape_)
        XShapeCombineRectangles(dpy_, w.xid, ShapeInput, 0, 0, nullptr, 0, ShapeSet, Unsorted);
    const Win* owner = Find(desc.owner);
    wm_.WriteHints(w, desc, owner && owner->managed ? owner->xid : 0);
    if (im_) {
        w.ic = XCreateIC(im_, XNInputStyle, XIMPreeditNothing | XIMStatusNothing, XNClientWindow, w.xid, XNFocusWindow,
                         w.xid, nullptr);
        long filter = 0;
        if (w.ic && !XGetICValues(w.ic, XNFilterEvents, &filter, nullptr) && filter)
            XSelectInput(dpy_, w.xid, kEventMask | filter);
    }
}

void X11Desktop::Remake(Win& w) {
    // The server has released whatever the old window held: its grabs, its focus.
    grabs_.ReleaseInput(w.xid);
    if (grabs_.Captured() == w.xid) grabs_.ReleaseCapture();
    if (focus_ == w.hwnd) HandleFocus(w, false);
    const bool shown = w.Shown();
    DropKept(w);
    if (w.ic) XDestroyIC(w.ic);
    w.ic = nullptr;
    w.life = X11Life::Hidden;
    w.reparented = false;
    w.grab = X11Grab::Idle;
    core_.SetPaintable(w.hwnd, false);
    MakeXWindow(w);
    // Windows it owns stay above it, and their manager is told so again.
    for (auto& [hwnd, o] : windows_)
        if (o->owner == w.hwnd && w.managed) XSetTransientForHint(dpy_, o->xid, w.xid);
    if (shown) {
        Map(w, w.managed ? ShowCmd::Show : ShowCmd::ShowMaximized);
        if (!w.managed && w.frame != FrameKind::Tooltip) w.WantGrab();
    }
    InvalidateRect(w.hwnd, nullptr);
    XFlush(dpy_);
}

void X11Desktop::DestroyWindow(HWND hwnd) {
    Win* w = Find(hwnd);
    if (!w) return;
    grabs_.ReleaseInput(w->xid);
    if (grabs_.Captured() == w->xid) grabs_.ReleaseCapture();
    if (focus_ == hwnd) focus_ = 0;
    core_.Send(hwnd, WM_DESTROY, 0, 0);
    core_.RemoveWindow(hwnd);
    DropKept(*w);
    if (w->ic) XDestroyIC(w->ic);
    XDestroyWindow(dpy_, w->xid);
    windows_.erase(hwnd);
    XFlush(dpy_);
}

void X11Desktop::GrabInput(Win& w) {
    // The overlay is override-redirect, so the window manager never focuses it: it takes the
    // keyboard and the pointer itself, retrying while another client still holds them. The
    // server maps such a window as it reads the request, so the grab needs no wait for it.
    // Another client may hold the keyboard for longer than the first 200 ms: it is tried again,
    // once per turn of the message loop, for as long as the popup is shown.
    const bool grabbed = grabs_.GrabInput(w.xid, w.grab == X11Grab::Retrying ? 1 : 20);
    w.grab = grabbed ? X11Grab::Idle : X11Grab::Retrying;
    if (grabbed) HandleFocus(w, true);
}

bool X11Desktop::GrabPending(bool presentedOnly) {
    bool grabbed = false;
    for (auto& [hwnd, w] : windows_)
        if (w->grab != X11Grab::Idle && w->Shown() && !(presentedOnly && w->presented.IsEmpty())) {
            GrabInput(*w);
            grabbed = true;
        }
    return grabbed;
}

void X11Desktop::LostMap(Win& w) {
    // Unmapped by another client while shown: mapped again at once, and a full-screen popup
    // takes the input again, which the server gave back with the map.
    w.Lost(Clock::now() - kMapRetry);
    if (!w.managed && w.frame != FrameKind::Tooltip) w.WantGrab();
}

void X11Desktop::RetryMaps() {
    const auto now = Clock::now();
    for (auto& [hwnd, w] : windows_) {
        if (w->life != X11Life::MapAsked) continue;
        if (now - w->mapAsked >= kMapRetry) {
            XMapRaised(dpy_, w->xid);
            XFlush(dpy_);
            w->mapAsked = now;
        }
        if (!w->mapToldLate && now - w->mapShown >= kMapPatience) {
            std::cerr << "tintorel: a window is still not on the screen 5 s after it was shown: the window manager"
                         " does not map it\n";
            w->mapToldLate = true;
        }
    }
}

void X11Desktop::ParentSeen(Win& w, Window parent) {
    w.ReparentSeen(parent != root_);
    w.parentCheck.reset();
    if (w.reparented) w.parentCheck = Clock::now() + kParentPatience;
}

void X11Desktop::CheckParents() {
    const auto now = Clock::now();
    for (auto& [hwnd, w] : windows_) {
        if (!w->parentCheck || now < *w->parentCheck) continue;
        w->parentCheck.reset();
        XWindowAttributes a;
        if (w->life != X11Life::Mapped || !XGetWindowAttributes(dpy_, w->xid, &a) || a.map_state == IsViewable)
            continue;
        // Any client may reparent any window. One that put ours where nothing shows it took it
        // from the user: it goes back to the root at its place (a window manager frames it again).
        const TRect& p = monitors_.Primary();
        const X11Extents e = w->Frame();
        XReparentWindow(dpy_, w->xid, root_, w->outer.x + p.left + e.left, w->outer.y + p.top + e.top);
        XFlush(dpy_);
    }
}

std::optional<Clock::time_point> X11Desktop::NextParentCheck() const {
    std::optional<Clock::time_point> next;
    for (const auto& [hwnd, w] : windows_)
        if (w->parentCheck && (!next || *w->parentCheck < *next)) next = w->parentCheck;
    return next;
}

void X11Desktop::ReleaseInput(Win& w) {
    if (grabs_.ReleaseInput(w.xid) && focus_ == w.hwnd) HandleFocus(w, false);
}

void X11Desktop::ShowWindow(HWND hwnd, ShowCmd cmd) {
    Win* w = Find(hwnd);
    if (!w) return;
    if (cmd == ShowCmd::Hide) {
        if (!w->Shown()) return;
        core_.Shown(hwnd, false);
        if (!(w = Find(hwnd)) || !w->Shown()) return;
        ReleaseInput(*w);
        w->grab = X11Grab::Idle;
        if (w->managed)
            XWithdrawWindow(dpy_, w->xid, screen_);
        else
            XUnmapWindow(dpy_, w->xid);
        w->Hide();
        // A full-screen popup shows a new picture each time: the last one presented must not
        // come back on the next show's exposure, and its memory is not held meanwhile.
        if (!w->managed && w->frame != FrameKind::Tooltip) DropKept(*w);
        XFlush(dpy_);
        return;
    }
    if (!w->Shown()) {
        core_.Shown(hwnd, true);
        if (!(w = Find(hwnd))) return;
    }
    const bool maximize = cmd == ShowCmd::ShowMaximized;
    if (maximize && !w->managed) {
        const TRect& p = monitors_.Primary();
        if (w->clientW != p.Width() || w->clientH != p.Height()) {
            w->clientW = p.Width();
            w->clientH = p.Height();
            InvalidateRect(hwnd, nullptr);
            core_.Sized(hwnd, SIZE_MAXIMIZED, {w->clientW, w->clientH});
            if (!(w = Find(hwnd))) return;
        }
        MoveTo(*w, {0, 0});
        if (!(w = Find(hwnd))) return;
        wm_.Place(*w);
        InvalidateRect(hwnd, nullptr);
    }
    const bool wm = w->managed && wm_.Running();
    if (!w->Shown()) Map(*w, cmd);
    // Some window managers drop the state across a hide and a show: it is asserted again.
    if (wm && w->topmost) wm_.AssertTopmost(*w);
    // The grab's two round trips wait until the picture has gone out, or until nothing is left
    // to paint (Idle).
    if (maximize && !w->managed) w->WantGrab();
    XFlush(dpy_);
}

void X11Desktop::Map(Win& w, ShowCmd cmd) {
    const bool wm = w.managed && wm_.Running();
    // A dialog stays above its owner, also when that is on top of every other window.
    if (const Win* owner = w.modal ? Find(w.owner) : nullptr) w.topmost = owner->topmost;
    if (w.managed) {
        wm_.PrepareMap(w, cmd == ShowCmd::ShowMaximized, cmd != ShowCmd::ShowNoActivate);
        w.checkPlacement = wm;
    }
    XMapRaised(dpy_, w.xid);
    // No window manager stands between an unmanaged window and the screen: it is on the screen
    // for every request after this one, so it can be painted without waiting for the MapNotify.
    w.Show(!w.managed, Clock::now());
    // Managers do not hand the focus to a new window that skips the task bar unless it asks for
    // it (openbox); the request comes after the map, so the window is managed.
    if (wm && w.owner && cmd != ShowCmd::ShowNoActivate) wm_.Activate(w);
    if (!w.managed) core_.SetPaintable(w.hwnd, true);
}

void X11Desktop::MoveTo(Win& w, TPoint outer) {
    if (outer == w.outer) return;
    w.outer = outer;
    const X11Extents e = w.Frame();
    core_.Moved(w.hwnd, {outer.x + e.left, outer.y + e.top});
}

bool X11Desktop::IsWindowVisible(HWND hwnd) {
    Win* w = Find(hwnd);
    return w && w->Shown();
}

void X11Desktop::SetWindowPos(HWND hwnd, HWND insertAfter, std::int32_t x, std::int32_t y, std::int32_t cx,
                              std::int32_t cy, std::uint32_t flags) {
    Win* w = Find(hwnd);
    if (!w) return;
    const X11Extents e = w->Frame();
    const TPoint outer = flags & SWP_NOMOVE ? w->outer : TPoint{x, y};
    const bool moved = outer != w->outer;
    bool sized = false;
    if (!(flags & SWP_NOSIZE)) {
        const std::int32_t cw = std::max(1, cx - e.left - e.right), ch = std::max(1, cy - e.top - e.bottom);
        sized = cw != w->clientW || ch != w->clientH;
        w->clientW = cw;
        w->clientH = ch;
    }
    if (!(flags & SWP_NOMOVE) || !(flags & SWP_NOSIZE)) {
        w->outer = outer;
        if (w->managed) wm_.WriteNormalHints(*w);
        wm_.Place(*w);
    }
    if (sized) {
        InvalidateRect(hwnd, nullptr);
        core_.Sized(hwnd, SIZE_RESTORED, {w->clientW, w->clientH});
    }
    if (moved) core_.Moved(hwnd, ClientToScreen(hwnd, {0, 0}));
    if (!(w = Find(hwnd))) return;
    if (!(flags & SWP_NOZORDER)) {
        if (insertAfter == HWND_TOPMOST || insertAfter == HWND_NOTOPMOST) {
            wm_.SetTopmost(*w, insertAfter == HWND_TOPMOST);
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
    const X11Extents e = w->Frame();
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
    const X11Extents e = w->Frame();
    return {w->outer.x + e.left + p.x, w->outer.y + e.top + p.y};
}

void X11Desktop::SetWindowText(HWND hwnd, const std::string& utf8) {
    Win* w = Find(hwnd);
    if (!w) return;
    w->desc.title = utf8;
    wm_.WriteTitle(w->xid, utf8);
}

void X11Desktop::EnableWindow(HWND hwnd, bool enable) {
    Win* w = Find(hwnd);
    if (!w || w->enabled == enable) return;
    w->enabled = enable;
    if (!enable && grabs_.Captured() == w->xid) grabs_.ReleaseCapture();
    // A full-screen popup that a modal window disables would cover that window and keep the
    // input from it: it steps below every other window and gives the input up until enabled.
    if (!w->managed && w->frame != FrameKind::Tooltip && w->Shown()) {
        if (enable) {
            XRaiseWindow(dpy_, w->xid);
            w->WantGrab();
        } else {
            ReleaseInput(*w);
            w->grab = X11Grab::Idle;
            XLowerWindow(dpy_, w->xid);
        }
        XFlush(dpy_);
    }
    core_.Enabled(hwnd, enable);
}

bool X11Desktop::IsWindowEnabled(HWND hwnd) {
    Win* w = Find(hwnd);
    return w && w->enabled;
}

void X11Desktop::SetFocus(HWND hwnd) {
    Win* w = Find(hwnd);
    if (!w || !w->Shown()) return;
    if (w->managed && wm_.Running()) {
        wm_.Activate(*w);
    } else if (w->life == X11Life::Mapped) {
        XSetInputFocus(dpy_, w->xid, RevertToParent, CurrentTime);
    }
    XFlush(dpy_);
}

HWND X11Desktop::GetFocus() { return focus_; }

void X11Desktop::SetCapture(HWND hwnd) {
    Win* w = Find(hwnd);
    if (!w) return;
    grabs_.Capture(w->xid);
}

void X11Desktop::ReleaseCapture() { grabs_.ReleaseCapture(); }

// ---- painting -------------------------------------------------------------------------------

std::optional<TSize> X11Desktop::ClientSize(HWND hwnd) {
    if (Win* w = Find(hwnd)) return TSize{w->clientW, w->clientH};
    return std::nullopt;
}

void X11Desktop::DropKept(Win& w) {
    if (w.kept) XFreePixmap(dpy_, w.kept);
    w.kept = 0;
    w.keptSize = {};
    w.presented = {};
    w.firstPut = {};
    w.shared = nullptr;
}

// No flush here: a paint presents several pieces, and the next look at the queue sends them
// together.
void X11Desktop::Present(HWND hwnd, const PixelBuffer& pixels, const TRect& from, TPoint at) {
    Win* w = Find(hwnd);
    if (!w) return;
    const std::int32_t ox = at.x - from.left, oy = at.y - from.top;  // from pixels to client
    const TRect a =
        from.Intersect({0, 0, pixels.width, pixels.height}).Offset(ox, oy).Intersect({0, 0, w->clientW, w->clientH});
    if (a.IsEmpty()) return;
    if (direct_ && X11SharedPixels::Instance().Find(pixels.pixels.data())) {
        // A picture in shared memory goes out from its own pixels in one request, and the
        // window keeps no copy of it: an exposure is put back from the picture as well.
        const TSize sharedSize{pixels.width, pixels.height};
        if (w->kept || w->shared != pixels.pixels.data() || w->sharedSize != sharedSize ||
            w->sharedOrigin != TPoint{ox, oy}) {
            DropKept(*w);
            w->shared = pixels.pixels.data();
            w->sharedSize = sharedSize;
            w->sharedOrigin = {ox, oy};
        }
        if (w->presented.IsEmpty()) {
            w->firstPutSerial = NextRequest(dpy_);
            w->firstPut = a;
        }
        PutShared(*w, a);
        w->presented = w->presented.Union(a);
        return;
    }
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
    const auto aw = static_cast<unsigned>(a.Width()), ah = static_cast<unsigned>(a.Height());
    // Into the kept pixmap, then one copy to the window. Xlib sends the pixels before it
    // returns, so nothing waits for the server.
    const Drawable target = w->kept ? w->kept : w->xid;
    if (direct_) {
        // The drawing layout is the screen's: the rows go out as they are.
        const std::uint32_t* first =
            pixels.pixels.data() + static_cast<std::size_t>(a.top - oy) * pixels.width + (a.left - ox);
        XImage* img =
            XCreateImage(dpy_, visual_, static_cast<unsigned>(depth_), ZPixmap, 0,
                         reinterpret_cast<char*>(const_cast<std::uint32_t*>(first)), aw, ah, 32, pixels.width * 4);
        if (img) {
            XPutImage(dpy_, target, gc_, img, 0, 0, a.left, a.top, aw, ah);
            img->data = nullptr;
            XDestroyImage(img);
        }
    } else if (const int rows = band_->RowsFor(a.Width()); rows > 0) {
        for (int y = a.top; y < a.bottom; y += rows) {
            const int n = std::min(rows, a.bottom - y);
            band_->Reshape(a.Width(), n);
            format_.RgbToImage(pixels, a.left - ox, y - oy, a.Width(), n, band_->Image(), 0, 0);
            band_->Put(target, gc_, 0, 0, a.left, y, a.Width(), n);
        }
    }
    if (w->kept) {
        XCopyArea(dpy_, w->kept, w->xid, gc_, a.left, a.top, aw, ah, a.left, a.top);
        w->presented = w->presented.Union(a);
    }
}

bool X11Desktop::InvertPresented(HWND hwnd, const TRect& rect) {
    // Only over a shared picture: the window shows exactly it where it was presented, and
    // puts it back from it on an exposure. On the direct layout the server's inversion of the
    // colour bits is the same as the caller's of the pixels.
    Win* w = Find(hwnd);
    if (!w || !direct_ || !w->Shown() || !w->shared) return false;
    const TRect a = rect.Intersect({0, 0, w->clientW, w->clientH});
    if (a.IsEmpty()) return true;
    if (a.Intersect(w->presented) != a || !core_.Dirty(hwnd).Intersect(a).IsEmpty()) return false;
    XFillRectangle(dpy_, w->xid, invertGc_, a.left, a.top, static_cast<unsigned>(a.Width()),
                   static_cast<unsigned>(a.Height()));
    return true;
}

bool X11Desktop::PutShared(Win& w, const TRect& area) {
    const XShmSegmentInfo* seg = w.shared ? X11SharedPixels::Instance().Find(w.shared) : nullptr;
    if (!seg) return false;
    XImage* img = XShmCreateImage(dpy_, visual_, static_cast<unsigned>(depth_), ZPixmap,
                                  reinterpret_cast<char*>(const_cast<std::uint32_t*>(w.shared)),
                                  const_cast<XShmSegmentInfo*>(seg), static_cast<unsigned>(w.sharedSize.cx),
                                  static_cast<unsigned>(w.sharedSize.cy));
    if (!img) return false;
    const TRect a =
        area.Intersect(TRect{0, 0, w.sharedSize.cx, w.sharedSize.cy}.Offset(w.sharedOrigin.x, w.sharedOrigin.y));
    if (!a.IsEmpty())
        XShmPutImage(dpy_, w.xid, gc_, img, a.left - w.sharedOrigin.x, a.top - w.sharedOrigin.y, a.left, a.top,
                     static_cast<unsigned>(a.Width()), static_cast<unsigned>(a.Height()), False);
    img->data = nullptr;
    XDestroyImage(img);
    return true;
}

// ---- clipboard and text ---------------------------------------------------------------------

bool X11Desktop::OpenClipboard(HWND) {
    if (clipboardOpen_) return false;
    // Owning the selection is what opening means here: when it cannot be had, nothing changes.
    if (!clipboard_->Take(InputTime())) return false;
    clipboardOpen_ = true;
    return true;
}

void X11Desktop::EmptyClipboard() {
    if (clipboardOpen_) clipboard_->Clear();
}

void X11Desktop::SetClipboardText(const std::string& text) {
    if (clipboardOpen_) clipboard_->SetText(text);
}

bool X11Desktop::SetClipboardBitmap(std::shared_ptr<const PixelBuffer> picture, int bitsPerPixel) {
    if (!clipboardOpen_ || !picture || picture->Empty()) return false;
    try {
        std::vector<std::uint32_t> palette;
        if (bitsPerPixel <= 8) palette = ScreenPalette();
        clipboard_->SetPicture(std::move(picture), bitsPerPixel, std::move(palette));
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

void X11Desktop::CloseClipboard() {
    clipboardOpen_ = false;
    XFlush(dpy_);
}

void X11Desktop::RequestClipboardText(std::function<void(const std::string&)> done) {
    clipboard_->RequestText(std::move(done));
}

NativeDialogResult X11Desktop::ShowNativeSaveDialog(const SaveDialogRequest& request, std::string& path) {
    char parent[32] = "";
    if (const Win* owner = Find(request.owner))
        std::snprintf(parent, sizeof parent, "x11:%lx", static_cast<unsigned long>(owner->xid));
    // The program's messages go on while the user is in the portal's dialog.
    PortalFileChooser::Loop loop;
    // Another program may never show its dialog or never answer: Esc or a close of our own
    // window gives it up.
    loop.idle = [&] {
        TMsg msg;
        while (PeekMessage(msg))
            if (!request.dispatch(msg)) return false;
        return !peerDialog_.GivenUp();
    };
    loop.wait = [this](int fd, Clock::time_point until) { WaitAlsoFor(fd, until); };
    const PortalFileChooser::Outcome outcome =
        WithPeerDialog([&] { return PortalFileChooser().SaveFile(request, parent, path, loop); });
    switch (outcome) {
        case PortalFileChooser::Outcome::Chosen: return NativeDialogResult::Ok;
        case PortalFileChooser::Outcome::Cancelled: return NativeDialogResult::Cancelled;
        default: return NativeDialogResult::NotAvailable;
    }
}

FontEngine& X11Desktop::Fonts() {
    if (!fonts_) fonts_ = std::make_unique<FreeTypeFonts>();
    return *fonts_;
}

std::int32_t X11Desktop::TextHeight() { return monitors_.TextHeight(); }

}  // namespace plat
