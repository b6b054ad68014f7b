// Test helper for the X11 tests, an X client of its own:
//   x11_test_tool close WINDOW         asks the window to close, as a window manager's close button does
//   x11_test_tool clipboard-manager    a clipboard manager after the freedesktop.org specification: on
//                                      SAVE_TARGETS it copies every target of CLIPBOARD, then owns
//                                      CLIPBOARD and serves the copies; prints "ready" once it runs
//   x11_test_tool time-start PROGRAM   starts PROGRAM and prints the milliseconds until its first
//                                      top-level window is mapped (no window manager), then its pid
//   x11_test_tool set-property WINDOW NAME TYPE FORMAT [VALUE...]
//                                      sets a property exactly as given, any type and format 8, 16
//                                      or 32; WINDOW is "root" or an id
//   x11_test_tool get-property WINDOW NAME
//                                      prints "TYPE FORMAT VALUE..." (what set-property takes), or
//                                      nothing when the property is not set
//   x11_test_tool send WINDOW EVENT [ARG...]
//                                      sends the window (an id, root or clipboard-owner) one
//                                      synthetic event, as any client may:
//                                      configure W H, unmap, selection-clear, key KEYSYM,
//                                      button X Y, ping COUNT (that many _NET_WM_PING messages)
//   x11_test_tool hold-keyboard MS     grabs the keyboard for MS milliseconds, as a busy client may;
//                                      prints "held" once the grab is in place
//   x11_test_tool destroy WINDOW       destroys another client's window, as any client may
//   x11_test_tool lazy-wm N            a window manager that drops the first N map requests and
//                                      grants every later one and every configure request; prints
//                                      "ready" once it redirects the root
//   x11_test_tool watch-top MS         for MS milliseconds, prints what happens to the root's
//                                      children as a viewer sees it, one line each:
//                                      "map|unmap|move WINDOW X Y W H" (move: a mapped window's
//                                      place or size changed); prints "ready" once it watches
//   x11_test_tool hide-in WINDOW MS    reparents another client's window into an unmapped window of
//                                      its own, as any client may, and keeps it MS milliseconds;
//                                      prints "done" once the window is in it
//   x11_test_tool put-raw X Y W H VALUE
//                                      puts a W x H block of the raw 32-bit pixel VALUE (hex, all
//                                      of its bits, as a client may) on the root at X, Y
#include <X11/Xutil.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "SelectionClient.h"

namespace {

Display* dpy;

using namespace selection_client;

Atom A(const char* name) { return XInternAtom(dpy, name, False); }

// Waits up to ms for an event that matches; other events are dropped.
template <class Match>
bool WaitFor(XEvent& ev, int ms, Match match) {
    const auto until = Clock::now() + std::chrono::milliseconds(ms);
    while (NextEvent(dpy, ev, until))
        if (match(ev)) return true;
    return false;
}

// Converts CLIPBOARD to target into our window, following INCR transfers.
bool Fetch(Window w, Atom target, Value& v) {
    const Atom prop = A("MANAGER_DATA"), incr = A("INCR");
    XConvertSelection(dpy, A("CLIPBOARD"), target, prop, w, CurrentTime);
    XEvent ev;
    const auto notified = [&](const XEvent& e) { return e.type == SelectionNotify && e.xselection.target == target; };
    if (!WaitFor(ev, 2000, notified) || ev.xselection.property == None) return false;
    if (!Take(dpy, w, prop, v)) return false;
    if (v.type != incr) return true;
    Value piece;
    v.bytes.clear();
    const auto newValue = [&](const XEvent& e) {
        return e.type == PropertyNotify && e.xproperty.window == w && e.xproperty.atom == prop &&
               e.xproperty.state == PropertyNewValue;
    };
    for (;;) {
        if (!WaitFor(ev, 2000, newValue) || !Take(dpy, w, prop, piece)) return false;
        if (piece.bytes.empty()) break;
        v.type = piece.type;
        v.format = piece.format;
        v.bytes.insert(v.bytes.end(), piece.bytes.begin(), piece.bytes.end());
    }
    return true;
}

int Close(const char* window) {
    XEvent ev{};
    ev.xclient.type = ClientMessage;
    ev.xclient.window = static_cast<Window>(std::strtoul(window, nullptr, 0));
    ev.xclient.message_type = A("WM_PROTOCOLS");
    ev.xclient.format = 32;
    ev.xclient.data.l[0] = static_cast<long>(A("WM_DELETE_WINDOW"));
    ev.xclient.data.l[1] = CurrentTime;
    XSendEvent(dpy, ev.xclient.window, False, NoEventMask, &ev);
    XSync(dpy, False);
    return 0;
}

int ClipboardManager() {
    const Window w = MakeWindow(dpy);
    const Atom manager = A("CLIPBOARD_MANAGER"), clipboard = A("CLIPBOARD"), saveTargets = A("SAVE_TARGETS"),
               targetsAtom = A("TARGETS"), nullAtom = A("NULL");
    if (!Own(dpy, w, manager)) return 1;
    std::map<Atom, Value> saved;
    for (;;) {
        XEvent ev;
        XNextEvent(dpy, &ev);
        if (ev.type != SelectionRequest) continue;
        const XSelectionRequestEvent req = ev.xselectionrequest;
        Atom answer = None;
        if (req.selection == manager && req.target == saveTargets) {
            Value list;
            std::map<Atom, Value> copy;
            if (Fetch(w, targetsAtom, list)) {
                const auto* atoms = reinterpret_cast<const long*>(list.bytes.data());
                for (std::size_t i = 0; i < list.bytes.size() / sizeof(long); ++i) {
                    const Atom t = static_cast<Atom>(atoms[i]);
                    if (t == targetsAtom || t == saveTargets || t == A("MULTIPLE") || t == A("TIMESTAMP")) continue;
                    Value v;
                    if (Fetch(w, t, v)) copy[t] = v;
                }
            }
            saved = copy;
            if (req.property != None) {
                XChangeProperty(dpy, req.requestor, req.property, nullAtom, 32, PropModeReplace, nullptr, 0);
                answer = req.property;
            }
            Reply(dpy, req, answer);
            XSetSelectionOwner(dpy, clipboard, w, CurrentTime);
            XSync(dpy, False);
            continue;
        }
        if (req.selection == clipboard) {
            const Atom prop = req.property != None ? req.property : req.target;
            if (req.target == targetsAtom) {
                std::vector<long> t{static_cast<long>(targetsAtom)};
                for (auto& [atom, v] : saved) t.push_back(static_cast<long>(atom));
                XChangeProperty(dpy, req.requestor, prop, XA_ATOM, 32, PropModeReplace,
                                reinterpret_cast<unsigned char*>(t.data()), static_cast<int>(t.size()));
                answer = prop;
            } else if (auto it = saved.find(req.target); it != saved.end()) {
                const Value& v = it->second;
                XChangeProperty(dpy, req.requestor, prop, v.type, v.format, PropModeReplace, v.bytes.data(),
                                static_cast<int>(v.bytes.size() / v.Unit()));
                answer = prop;
            }
        }
        Reply(dpy, req, answer);
    }
}

int TimeStart(char* program) {
    XSelectInput(dpy, DefaultRootWindow(dpy), SubstructureNotifyMask);
    XSync(dpy, False);
    const auto start = Clock::now();
    const pid_t pid = fork();
    if (pid == 0) {
        char* argv[] = {program, nullptr};
        execv(program, argv);
        _exit(127);
    }
    for (;;) {
        XEvent ev;
        XNextEvent(dpy, &ev);
        if (ev.type != MapNotify || ev.xmap.override_redirect) continue;
        const auto ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
        std::printf("%.1f %d\n", ms, static_cast<int>(pid));
        return 0;
    }
}

// "root", "clipboard-owner" (the window that owns CLIPBOARD now) or a window id.
Window WindowArg(const char* arg) {
    if (std::strcmp(arg, "root") == 0) return DefaultRootWindow(dpy);
    if (std::strcmp(arg, "clipboard-owner") == 0) return XGetSelectionOwner(dpy, A("CLIPBOARD"));
    return static_cast<Window>(std::strtoul(arg, nullptr, 0));
}

int SetProperty(int argc, char** argv) {
    const Window w = WindowArg(argv[2]);
    const int format = std::atoi(argv[5]);
    if (format != 8 && format != 16 && format != 32) return 2;
    std::vector<long> longs;
    std::vector<short> shorts;
    std::vector<unsigned char> bytes;
    for (int i = 6; i < argc; ++i) {
        const long v = std::strtol(argv[i], nullptr, 0);
        longs.push_back(v);
        shorts.push_back(static_cast<short>(v));
        bytes.push_back(static_cast<unsigned char>(v));
    }
    const unsigned char* data = format == 32   ? reinterpret_cast<unsigned char*>(longs.data())
                                : format == 16 ? reinterpret_cast<unsigned char*>(shorts.data())
                                               : bytes.data();
    XChangeProperty(dpy, w, A(argv[3]), A(argv[4]), format, PropModeReplace, data, argc - 6);
    XSync(dpy, False);
    return 0;
}

int GetProperty(char** argv) {
    Atom type;
    int format;
    unsigned long items, after;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(dpy, WindowArg(argv[2]), A(argv[3]), 0, 1 << 20, False, AnyPropertyType, &type, &format,
                           &items, &after, &data) != Success ||
        type == None) {
        if (data) XFree(data);
        return 0;
    }
    char* name = XGetAtomName(dpy, type);
    std::printf("%s %d", name, format);
    XFree(name);
    for (unsigned long i = 0; i < items; ++i) {
        const long v = format == 32   ? reinterpret_cast<long*>(data)[i]
                       : format == 16 ? reinterpret_cast<short*>(data)[i]
                                      : data[i];
        std::printf(" %ld", v);
    }
    std::printf("\n");
    XFree(data);
    return 0;
}

int PutRaw(char** argv) {
    const int x = std::atoi(argv[2]), y = std::atoi(argv[3]), w = std::atoi(argv[4]), h = std::atoi(argv[5]);
    const auto value = static_cast<std::uint32_t>(std::strtoul(argv[6], nullptr, 16));
    const int scr = DefaultScreen(dpy);
    std::vector<std::uint32_t> block(static_cast<std::size_t>(w) * h, value);
    XImage* img = XCreateImage(dpy, DefaultVisual(dpy, scr), DefaultDepth(dpy, scr), ZPixmap, 0,
                               reinterpret_cast<char*>(block.data()), w, h, 32, 0);
    if (!img || img->bits_per_pixel != 32) return 1;
    XPutImage(dpy, RootWindow(dpy, scr), DefaultGC(dpy, scr), img, 0, 0, x, y, w, h);
    XSync(dpy, False);
    img->data = nullptr;
    XDestroyImage(img);
    return 0;
}

int Send(int argc, char** argv) {
    const Window w = WindowArg(argv[2]);
    const std::string kind = argv[3];
    auto arg = [&](int i) { return i < argc ? std::atol(argv[i]) : 0; };
    XEvent ev{};
    ev.xany.window = w;
    long mask = NoEventMask;
    if (kind == "configure") {
        ev.type = ConfigureNotify;
        ev.xconfigure.event = ev.xconfigure.window = w;
        ev.xconfigure.width = static_cast<int>(arg(4));
        ev.xconfigure.height = static_cast<int>(arg(5));
        mask = StructureNotifyMask;
    } else if (kind == "unmap") {
        ev.type = UnmapNotify;
        ev.xunmap.event = ev.xunmap.window = w;
        mask = StructureNotifyMask;
    } else if (kind == "selection-clear") {
        ev.type = SelectionClear;
        ev.xselectionclear.selection = A("CLIPBOARD");
        ev.xselectionclear.time = CurrentTime;
    } else if (kind == "key") {
        ev.type = KeyPress;
        ev.xkey.root = DefaultRootWindow(dpy);
        ev.xkey.keycode = XKeysymToKeycode(dpy, XStringToKeysym(argv[4]));
        ev.xkey.same_screen = True;
        mask = KeyPressMask;
    } else if (kind == "button") {
        ev.type = ButtonPress;
        ev.xbutton.root = DefaultRootWindow(dpy);
        ev.xbutton.button = Button1;
        ev.xbutton.x = ev.xbutton.x_root = static_cast<int>(arg(4));
        ev.xbutton.y = ev.xbutton.y_root = static_cast<int>(arg(5));
        ev.xbutton.same_screen = True;
        mask = ButtonPressMask;
    } else if (kind == "ping") {
        ev.type = ClientMessage;
        ev.xclient.message_type = A("WM_PROTOCOLS");
        ev.xclient.format = 32;
        ev.xclient.data.l[0] = static_cast<long>(A("_NET_WM_PING"));
        ev.xclient.data.l[2] = static_cast<long>(w);
        for (long i = 1; i < arg(4); ++i) XSendEvent(dpy, w, False, mask, &ev);
    } else {
        return 2;
    }
    XSendEvent(dpy, w, False, mask, &ev);
    XSync(dpy, False);
    return 0;
}

int HoldKeyboard(long ms) {
    if (XGrabKeyboard(dpy, DefaultRootWindow(dpy), False, GrabModeAsync, GrabModeAsync, CurrentTime) != GrabSuccess)
        return 1;
    XSync(dpy, False);
    std::printf("held\n");
    std::fflush(stdout);
    usleep(static_cast<useconds_t>(ms * 1000));
    XUngrabKeyboard(dpy, CurrentTime);
    XSync(dpy, False);
    return 0;
}

int Destroy(const char* arg) {
    XDestroyWindow(dpy, WindowArg(arg));
    XSync(dpy, False);
    return 0;
}

int WatchTop(long ms) {
    const Window root = DefaultRootWindow(dpy);
    struct Top {
        int x = 0, y = 0, w = 0, h = 0;
        bool mapped = false;
    };
    std::map<Window, Top> tops;
    XSelectInput(dpy, root, SubstructureNotifyMask);
    // Windows that exist already: their geometry and map state now; later changes come as events.
    Window parent, *children = nullptr, rootRet;
    unsigned count = 0;
    if (XQueryTree(dpy, root, &rootRet, &parent, &children, &count)) {
        for (unsigned i = 0; i < count; ++i) {
            XWindowAttributes a;
            if (XGetWindowAttributes(dpy, children[i], &a))
                tops[children[i]] = {a.x, a.y, a.width, a.height, a.map_state != IsUnmapped};
        }
        XFree(children);
    }
    std::printf("ready\n");
    std::fflush(stdout);
    auto print = [](const char* what, Window w, const Top& t) {
        std::printf("%s 0x%lx %d %d %d %d\n", what, w, t.x, t.y, t.w, t.h);
        std::fflush(stdout);
    };
    const auto until = Clock::now() + std::chrono::milliseconds(ms);
    for (XEvent ev; NextEvent(dpy, ev, until);) {
        switch (ev.type) {
            case CreateNotify: {
                const XCreateWindowEvent& c = ev.xcreatewindow;
                if (c.parent == root) tops[c.window] = {c.x, c.y, c.width, c.height, false};
                break;
            }
            case ReparentNotify:
                if (XWindowAttributes a;
                    ev.xreparent.parent == root && XGetWindowAttributes(dpy, ev.xreparent.window, &a))
                    tops[ev.xreparent.window] = {ev.xreparent.x, ev.xreparent.y, a.width, a.height, false};
                else if (ev.xreparent.parent != root)
                    tops.erase(ev.xreparent.window);
                break;
            case DestroyNotify: tops.erase(ev.xdestroywindow.window); break;
            case ConfigureNotify: {
                const XConfigureEvent& c = ev.xconfigure;
                auto it = tops.find(c.window);
                if (c.event != root || it == tops.end()) break;
                Top& t = it->second;
                const bool changed = t.x != c.x || t.y != c.y || t.w != c.width || t.h != c.height;
                t = {c.x, c.y, c.width, c.height, t.mapped};
                if (changed && t.mapped) print("move", c.window, t);
                break;
            }
            case MapNotify:
            case UnmapNotify: {
                // Same layout in both events: the window is the second field after the root.
                const Window w = ev.type == MapNotify ? ev.xmap.window : ev.xunmap.window;
                auto it = tops.find(w);
                if (ev.xmap.event != root || it == tops.end()) break;
                it->second.mapped = ev.type == MapNotify;
                print(ev.type == MapNotify ? "map" : "unmap", it->first, it->second);
                break;
            }
            default: break;
        }
    }
    return 0;
}

int HideIn(const char* arg, long ms) {
    const Window root = DefaultRootWindow(dpy);
    const Window box = XCreateSimpleWindow(dpy, root, 0, 0, 400, 300, 0, 0, 0);
    XReparentWindow(dpy, WindowArg(arg), box, 0, 0);
    XSync(dpy, False);
    std::printf("done\n");
    std::fflush(stdout);
    usleep(static_cast<useconds_t>(ms * 1000));
    return 0;
}

int LazyWm(long drops) {
    const Window root = DefaultRootWindow(dpy);
    XSelectInput(dpy, root, SubstructureRedirectMask);
    XSync(dpy, False);
    std::printf("ready\n");
    std::fflush(stdout);
    for (XEvent ev;;) {
        XNextEvent(dpy, &ev);
        if (ev.type == MapRequest && drops-- <= 0) {
            XMapWindow(dpy, ev.xmaprequest.window);
        } else if (ev.type == ConfigureRequest) {
            const XConfigureRequestEvent& r = ev.xconfigurerequest;
            XWindowChanges c{r.x, r.y, r.width, r.height, r.border_width, r.above, r.detail};
            XConfigureWindow(dpy, r.window, static_cast<unsigned>(r.value_mask), &c);
        }
        XFlush(dpy);
    }
}

}  // namespace

int main(int argc, char** argv) {
    dpy = OpenDisplay("x11_test_tool");
    const std::string cmd = argc > 1 ? argv[1] : "";
    if (cmd == "close" && argc == 3) return Close(argv[2]);
    if (cmd == "clipboard-manager") return ClipboardManager();
    if (cmd == "time-start" && argc == 3) return TimeStart(argv[2]);
    if (cmd == "set-property" && argc >= 6) return SetProperty(argc, argv);
    if (cmd == "get-property" && argc == 4) return GetProperty(argv);
    if (cmd == "put-raw" && argc == 7) return PutRaw(argv);
    if (cmd == "send" && argc >= 4) return Send(argc, argv);
    if (cmd == "lazy-wm" && argc == 3) return LazyWm(std::atol(argv[2]));
    if (cmd == "destroy" && argc == 3) return Destroy(argv[2]);
    if (cmd == "hold-keyboard" && argc == 3) return HoldKeyboard(std::atol(argv[2]));
    if (cmd == "watch-top" && argc == 3) return WatchTop(std::atol(argv[2]));
    if (cmd == "hide-in" && argc == 4) return HideIn(argv[2], std::atol(argv[3]));
    std::fprintf(stderr,
                 "usage: x11_test_tool close WINDOW | clipboard-manager | time-start PROGRAM |\n"
                 "       set-property WINDOW NAME TYPE FORMAT [VALUE...] | get-property WINDOW NAME |\n"
                 "       put-raw X Y W H VALUE | send WINDOW EVENT [ARG...] | lazy-wm N |\n"
                 "       destroy WINDOW | hold-keyboard MS | watch-top MS | hide-in WINDOW MS\n");
    return 2;
}
