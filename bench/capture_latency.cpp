// Latencies of the capture overlay, seen by another X client (XTest for input, Damage for what
// reaches the screen):
//   capture_latency click X Y        clicks at (X, Y) and prints the milliseconds until a
//                                    full-screen override-redirect window is mapped, then until
//                                    the screen under it has been drawn in full
//   capture_latency moves N Y PROBE  on a shown overlay: N pointer moves along row Y, each timed
//                                    until the crosshair's column shows at row PROBE; prints the
//                                    median, 90th percentile and maximum in milliseconds
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/Xdamage.h>
#include <poll.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double Ms(Clock::time_point from, Clock::time_point to) {
    return std::chrono::duration<double, std::milli>(to - from).count();
}

bool NextEvent(Display* dpy, XEvent& ev, Clock::time_point until) {
    while (!XPending(dpy)) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now()).count();
        if (left <= 0) return false;
        pollfd fd{ConnectionNumber(dpy), POLLIN, 0};
        poll(&fd, 1, static_cast<int>(left));
    }
    XNextEvent(dpy, &ev);
    return true;
}

int Click(Display* dpy, int x, int y) {
    const Window root = DefaultRootWindow(dpy);
    const int w = DisplayWidth(dpy, DefaultScreen(dpy)), h = DisplayHeight(dpy, DefaultScreen(dpy));
    int damageEvent = 0, damageError = 0;
    if (!XDamageQueryExtension(dpy, &damageEvent, &damageError)) return 1;
    XSelectInput(dpy, root, SubstructureNotifyMask);
    XDamageCreate(dpy, root, XDamageReportRawRectangles);
    XTestFakeMotionEvent(dpy, -1, x, y, 0);
    XSync(dpy, False);
    XTestFakeButtonEvent(dpy, 1, True, 0);
    XTestFakeButtonEvent(dpy, 1, False, 0);
    XSync(dpy, False);
    const auto start = Clock::now(), until = start + std::chrono::seconds(10);
    Window overlay = 0;
    double mapped = -1;
    long long drawn = 0;
    XEvent ev;
    while (NextEvent(dpy, ev, until)) {
        if (ev.type == MapNotify && ev.xmap.override_redirect && !overlay) {
            XWindowAttributes a;
            if (XGetWindowAttributes(dpy, ev.xmap.window, &a) && a.width == w && a.height == h) {
                overlay = ev.xmap.window;
                mapped = Ms(start, Clock::now());
            }
        } else if (ev.type == damageEvent + XDamageNotify && overlay) {
            const auto& d = reinterpret_cast<const XDamageNotifyEvent&>(ev);
            drawn += static_cast<long long>(d.area.width) * d.area.height;
            if (drawn >= static_cast<long long>(w) * h) {
                std::printf("%.1f %.1f\n", mapped, Ms(start, Clock::now()));
                return 0;
            }
        }
    }
    std::fprintf(stderr, "capture_latency: no overlay within 10 s\n");
    return 1;
}

unsigned long PixelAt(Display* dpy, int x, int y) {
    XImage* img = XGetImage(dpy, DefaultRootWindow(dpy), x, y, 1, 1, AllPlanes, ZPixmap);
    if (!img) return ~0ul;
    const unsigned long p = XGetPixel(img, 0, 0) & 0xFFFFFF;
    XDestroyImage(img);
    return p;
}

int Moves(Display* dpy, int n, int y, int probe) {
    const int w = DisplayWidth(dpy, DefaultScreen(dpy));
    std::vector<double> times;
    for (int i = 0; i < n; ++i) {
        // Far enough from the last column that the two never share the probed pixel.
        const int x = 50 + (i * 97) % (w - 100);
        const unsigned long want = PixelAt(dpy, x, probe) ^ 0xFFFFFF;
        XTestFakeMotionEvent(dpy, -1, x, y, 0);
        XFlush(dpy);
        const auto start = Clock::now(), until = start + std::chrono::seconds(2);
        while (PixelAt(dpy, x, probe) != want) {
            if (Clock::now() > until) {
                std::fprintf(stderr, "capture_latency: no mark at column %d\n", x);
                return 1;
            }
        }
        times.push_back(Ms(start, Clock::now()));
    }
    std::sort(times.begin(), times.end());
    std::printf("%.2f %.2f %.2f\n", times[times.size() / 2], times[times.size() * 9 / 10], times.back());
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    Display* dpy = XOpenDisplay(nullptr);
    if (!dpy) {
        std::fprintf(stderr, "capture_latency: no display\n");
        return 1;
    }
    const std::string cmd = argc > 1 ? argv[1] : "";
    if (cmd == "click" && argc == 4) return Click(dpy, std::atoi(argv[2]), std::atoi(argv[3]));
    if (cmd == "moves" && argc == 5) return Moves(dpy, std::atoi(argv[2]), std::atoi(argv[3]), std::atoi(argv[4]));
    std::fprintf(stderr, "usage: capture_latency click X Y | moves N Y PROBE\n");
    return 2;
}
