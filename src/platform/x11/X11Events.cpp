// The X11 desktop's events: X events turned into calls on the message core, the wait on
// one wait for the server or the next timer, and the bounded pumps that wait for the server.
#include "platform/x11/X11Desktop.h"

#include <X11/Xutil.h>
#include <poll.h>

#include <algorithm>
#include <iostream>

#include "platform/Utf8.h"
#include "platform/keys/Keysyms.h"
#include "platform/x11/X11Clipboard.h"

namespace plat {

namespace {

using Clock = std::chrono::steady_clock;

unsigned MouseKeys(unsigned state) {
    unsigned mk = 0;
    if (state & Button1Mask) mk |= MK_LBUTTON;
    if (state & Button3Mask) mk |= MK_RBUTTON;
    if (state & Button2Mask) mk |= MK_MBUTTON;
    if (state & ShiftMask) mk |= MK_SHIFT;
    if (state & ControlMask) mk |= MK_CONTROL;
    return mk;
}

std::string Latin1ToUtf8(const char* s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) AppendUtf8(out, static_cast<unsigned char>(s[i]));
    return out;
}

// The server time an event carries, or CurrentTime for one that has none.
Time EventTime(const XEvent& ev) {
    switch (ev.type) {
        case KeyPress:
        case KeyRelease: return ev.xkey.time;
        case ButtonPress:
        case ButtonRelease: return ev.xbutton.time;
        case MotionNotify: return ev.xmotion.time;
        case EnterNotify:
        case LeaveNotify: return ev.xcrossing.time;
        case PropertyNotify: return ev.xproperty.time;
        case SelectionClear: return ev.xselectionclear.time;
        default: return CurrentTime;
    }
}

}  // namespace

// The time to take the clipboard with: the input that made the program take it, else the
// latest the server told, never a wait for the server (ICCCM asks for a real time).
Time X11Desktop::InputTime() const {
    if (const std::uint32_t stamp = core_.InputStamp()) return stamp;
    return serverTime_;
}

// ---- messages -------------------------------------------------------------------------------

MessageCore::KeyState X11Desktop::KeysWith(unsigned state) const {
    MessageCore::KeyState keys = held_;
    keys[VK_SHIFT] = state & ShiftMask;
    keys[VK_CONTROL] = state & ControlMask;
    keys[VK_MENU] = state & Mod1Mask;
    keys[VK_LBUTTON] = state & Button1Mask;
    keys[VK_RBUTTON] = state & Button3Mask;
    keys[VK_MBUTTON] = state & Button2Mask;
    return keys;
}

void X11Desktop::Post(HWND hwnd, std::uint32_t message, WPARAM wParam, LPARAM lParam, std::optional<unsigned> state,
                      std::string text, Time time) {
    core_.SetPointer(lastPointer_);
    std::optional<MessageCore::KeyState> keys;
    if (state) keys = KeysWith(*state);
    core_.Post(hwnd, message, wParam, lParam, keys, std::move(text), static_cast<std::uint32_t>(time));
}

void X11Desktop::Drain() {
    GrabPending(true);
    RetryMaps();
    CheckParents();
    // Everything the server has sent by now: a caller that saw its window shown and placed
    // also knows where it was placed.
    while (XPending(dpy_)) {
        XEvent ev;
        XNextEvent(dpy_, &ev);
        HandleEvent(ev);
    }
    clipboard_->Service();
}

// Nothing is left to paint: a full-screen window that has not presented grabs now.
bool X11Desktop::Idle() { return GrabPending(false); }

void X11Desktop::WaitUntil(std::optional<std::uint64_t> due) { WaitForEvents(Earliest(due, std::nullopt)); }

void X11Desktop::WaitAlsoFor(int fd, Clock::time_point until) {
    poll_.Watch(fd, POLLIN);
    WaitForEvents(Earliest(core_.NextTimerDue(), until));
    poll_.Unwatch(fd);
}

std::optional<Clock::time_point> X11Desktop::Earliest(std::optional<std::uint64_t> due,
                                                      std::optional<Clock::time_point> until) {
    std::optional<Clock::time_point> timer;
    if (due) timer = SteadyAt(*due);
    for (const std::optional<Clock::time_point>& t : {clipboard_->NextDeadline(), timer, NextParentCheck()})
        if (t && (!until || *t < *until)) until = t;
    return until;
}

void X11Desktop::WaitForEvents(std::optional<Clock::time_point> until) {
    XFlush(dpy_);
    if (XEventsQueued(dpy_, QueuedAlready)) return;
    // A hang-up shows as readable too: the next read then meets the end and ends the program.
    poll_.Wait(until);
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

// ---- X events -------------------------------------------------------------------------------

void X11Desktop::HandleKey(Win& w, XKeyEvent& ev) {
    const std::uint32_t vk = VirtualKeyFromKeysym(XLookupKeysym(&ev, 0));
    unsigned state = ev.state;
    // The event's state is from before the key: a modifier's own press or release adjusts it.
    const bool press = ev.type == KeyPress;
    const unsigned modifier = vk == VK_SHIFT     ? ShiftMask
                              : vk == VK_CONTROL ? ControlMask
                              : vk == VK_MENU    ? Mod1Mask
                                                 : 0;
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
        if (vk < held_.size()) held_[vk] = true;
        Post(w.hwnd, sys ? WM_SYSKEYDOWN : WM_KEYDOWN, vk, lParam, state, std::move(text), ev.time);
    } else {
        pressedKeycodes_[code] = false;
        if (vk < held_.size()) held_[vk] = false;
        lParam |= KF_REPEAT | (LPARAM(1) << 31);
        Post(w.hwnd, sys ? WM_SYSKEYUP : WM_KEYUP, vk, lParam, state, {}, ev.time);
    }
}

void X11Desktop::HandleButton(Win& w, const XButtonEvent& ev) {
    lastPointer_ = monitors_.ToScreen(ev.x_root, ev.y_root);
    const bool press = ev.type == ButtonPress;
    if (ev.button == 4 || ev.button == 5) {
        if (!press) return;
        const int delta = ev.button == 4 ? 120 : -120;
        Post(w.hwnd, WM_MOUSEWHEEL, (static_cast<WPARAM>(delta & 0xFFFF) << 16) | MouseKeys(ev.state),
             MakeMouseLParam(ev.x, ev.y), ev.state);
        return;
    }
    unsigned mask;
    std::uint32_t message;
    switch (ev.button) {
        case 1:
            mask = Button1Mask;
            message = press ? WM_LBUTTONDOWN : WM_LBUTTONUP;
            break;
        case 2:
            mask = Button2Mask;
            message = press ? WM_MBUTTONDOWN : WM_MBUTTONUP;
            break;
        case 3:
            mask = Button3Mask;
            message = press ? WM_RBUTTONDOWN : WM_RBUTTONUP;
            break;
        default: return;
    }
    const unsigned state = press ? (ev.state | mask) : (ev.state & ~mask);
    Post(w.hwnd, message, MouseKeys(state), MakeMouseLParam(ev.x, ev.y), state, {}, ev.time);
}

void X11Desktop::LoseFocus(Win& w) {
    if (w.ic) XUnsetICFocus(w.ic);
    // Keys held while the focus leaves never see their release here.
    pressedKeycodes_.reset();
    held_.reset();
}

void X11Desktop::HandleFocus(Win& w, bool in) {
    const HWND hwnd = w.hwnd;
    const HWND old = focus_;
    if (in) {
        if (old == hwnd) return;
        if (Win* o = Find(old)) LoseFocus(*o);
        focus_ = hwnd;
        if (w.ic) XSetICFocus(w.ic);
        core_.Activate(old, hwnd, [this] { return focus_; });
    } else {
        if (old != hwnd) return;
        focus_ = 0;
        LoseFocus(w);
        core_.Activate(hwnd, 0, [this] { return focus_; });
    }
}

void X11Desktop::HandleConfigure(Win& w, const XConfigureEvent& ev) {
    // A size comes only from the server: any client can send a ConfigureNotify of its own.
    if (!ev.send_event && (ev.width != w.clientW || ev.height != w.clientH)) {
        const TRect root = monitors_.RootRect();
        const int cw = std::clamp(ev.width, w.minW, std::max(w.minW, root.Width()));
        const int ch = std::clamp(ev.height, w.minH, std::max(w.minH, root.Height()));
        if (w.frame != FrameKind::Sizeable) {
            // A window whose size the program chose keeps it, whoever asked for another.
            XResizeWindow(dpy_, w.xid, static_cast<unsigned>(w.clientW), static_cast<unsigned>(w.clientH));
        } else if (cw != ev.width || ch != ev.height) {
            // A resizable one stays between its smallest size and the screen's, with or without
            // a manager, so that no buffer grows with what another client asks for.
            XResizeWindow(dpy_, w.xid, static_cast<unsigned>(cw), static_cast<unsigned>(ch));
        } else {
            w.clientW = ev.width;
            w.clientH = ev.height;
            InvalidateRect(w.hwnd, nullptr);
            core_.Sized(w.hwnd, SIZE_RESTORED, {w.clientW, w.clientH});
        }
    }
    // Until it is shown the window is where we put it: a manager answering the frame-extents
    // request may move the unmapped window, and that place must not reach the size hints.
    if (!w.Shown()) return;
    // Real events of a framed window are relative to the frame; synthetic ones, and all of an
    // unframed window, are in root coordinates.
    if (!ev.send_event && w.reparented) return;
    const X11Extents e = w.Frame();
    const TPoint actual = monitors_.ToScreen(ev.x - e.left, ev.y - e.top);
    if (w.checkPlacement && ev.send_event) {
        w.checkPlacement = false;
        if (actual != w.outer) {
            wm_.Place(w);  // the window manager put it elsewhere: once more, where we want it
            return;
        }
    }
    if (!w.checkPlacement) MoveTo(w, actual);
}

namespace {

// Events that any client may send with XSendEvent and that we act on: client messages, the
// selection protocol's notices and requests, a window manager's placement notice (only its
// position is taken), and exposures and property notices, which only make us look again.
// Input, focus, mapping and losing the selection come from the server alone.
bool TakenWhenSent(int type) {
    switch (type) {
        case ClientMessage:
        case SelectionNotify:
        case SelectionRequest:
        case ConfigureNotify:
        case Expose:
        case PropertyNotify: return true;
        default: return false;
    }
}

}  // namespace

void X11Desktop::HandleEvent(XEvent& ev) {
    if (const Time t = EventTime(ev)) serverTime_ = t;
    if (XFilterEvent(&ev, None)) return;
    if (ev.xany.send_event && !TakenWhenSent(ev.type)) return;
    if (ev.type == DestroyNotify && ev.xdestroywindow.window == clipWindow_) {
        // Another client destroyed the clipboard's window: what it held is gone, but the next
        // copy must work.
        MakeClipboard();
        return;
    }
    if (clipboard_->HandleEvent(ev)) return;
    if (monitors_.HandleEvent(ev)) {
        for (const auto& [hwnd, w] : windows_) Post(hwnd, WM_DISPLAYCHANGE, 0, 0);
        return;
    }
    Win* w = FindX(ev.xany.window);
    if (!w) return;
    const HWND hwnd = w->hwnd;
    switch (ev.type) {
        case KeyPress:
        case KeyRelease:
            if (w->enabled)
                HandleKey(*w, ev.xkey);
            else if (ev.type == KeyPress && XLookupKeysym(&ev.xkey, 0) == XK_Escape)
                peerDialog_.Escape();
            break;
        case ButtonPress:
        case ButtonRelease:
            if (w->enabled) HandleButton(*w, ev.xbutton);
            break;
        case MotionNotify:
            lastPointer_ = monitors_.ToScreen(ev.xmotion.x_root, ev.xmotion.y_root);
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
            const TRect r{ev.xexpose.x, ev.xexpose.y, ev.xexpose.x + ev.xexpose.width,
                          ev.xexpose.y + ev.xexpose.height};
            // What was presented last is kept: put it back at once. Only what was never
            // presented asks the toolkit to paint.
            const bool wasPresented = r.Intersect(w->presented) == r;
            if (ev.xexpose.serial < w->firstPutSerial && r.Intersect(w->firstPut) == r) break;
            if (w->kept && wasPresented)
                XCopyArea(dpy_, w->kept, w->xid, gc_, r.left, r.top, static_cast<unsigned>(r.Width()),
                          static_cast<unsigned>(r.Height()), r.left, r.top);
            else if (!(wasPresented && PutShared(*w, r)))
                InvalidateRect(hwnd, &r);
            break;
        }
        case ConfigureNotify: HandleConfigure(*w, ev.xconfigure); break;
        case ReparentNotify: ParentSeen(*w, ev.xreparent.parent); break;
        case MapNotify:
            w->MapSeen();
            core_.SetPaintable(hwnd, true);
            break;
        case UnmapNotify:
            if (w->Shown() && !wm_.Iconic(*w))
                LostMap(*w);
            else
                w->UnmapSeen();
            core_.SetPaintable(hwnd, false);
            break;
        case DestroyNotify:
            // Our own windows leave windows_ before they are destroyed: another client did this.
            // The program's state is whole; only the window is gone, and the user needs it back.
            if (ev.xdestroywindow.window == w->xid) Remake(*w);
            break;
        case PropertyNotify:
            if (ev.xproperty.atom == atoms_._NET_FRAME_EXTENTS) wm_.ReadFrameExtents(*w);
            break;
        case ClientMessage:
            if (ev.xclient.message_type == atoms_.WM_PROTOCOLS) {
                const Atom protocol = static_cast<Atom>(ev.xclient.data.l[0]);
                if (protocol == atoms_.WM_DELETE_WINDOW) {
                    // A disabled window takes no input, its close button included: the main
                    // window under a modal box must not end the program. Under another
                    // program's dialog it is the user's way out.
                    if (w->enabled)
                        Post(hwnd, WM_CLOSE, 0, 0);
                    else
                        peerDialog_.Closed(hwnd);
                } else if (protocol == atoms_._NET_WM_PING) {
                    XEvent reply = ev;
                    reply.xclient.window = root_;
                    XSendEvent(dpy_, root_, False, SubstructureNotifyMask | SubstructureRedirectMask, &reply);
                }
            }
            break;
        default: break;
    }
}

}  // namespace plat
