/*
 * Finds the root window's size, the primary monitor's rectangle and a text height, caching the
 * first two until a RandR screen change arrives. The constructor learns whether RandR is present
 * and whether it lists monitors, and asks for screen change events; HandleEvent marks the cache
 * stale, and Primary and RootRect refresh it on their next call. Without RandR the primary is the
 * whole root.
 */
#include "platform/x11/X11Monitors.h"

#include <X11/Xresource.h>
#include <X11/extensions/Xrandr.h>

#include <cmath>
#include <cstdlib>

namespace plat {

X11Monitors::X11Monitors(Display* dpy, Window root) : dpy_(dpy), root_(root) {
    int errorBase = 0, major = 0, minor = 0;
    if (XRRQueryExtension(dpy_, &randrEvent_, &errorBase) && XRRQueryVersion(dpy_, &major, &minor)) {
        // Monitor lists exist from RandR 1.5 on; older servers fall back to outputs and CRTCs in
        // Refresh.
        randrMonitors_ = major > 1 || (major == 1 && minor >= 5);
        XRRSelectInput(dpy_, root_, RRScreenChangeNotifyMask);
    } else {
        // -1 marks RandR as missing, which HandleEvent and Refresh both test.
        randrEvent_ = -1;
    }
}

bool X11Monitors::HandleEvent(XEvent& ev) {
    if (randrEvent_ < 0 || ev.type != randrEvent_ + RRScreenChangeNotify) return false;
    // Lets Xlib update its own record of the screen size before the cache is dropped.
    XRRUpdateConfiguration(&ev);
    valid_ = false;
    return true;
}

void X11Monitors::Refresh() {
    Window r;
    int x, y;
    unsigned w = 0, h = 0, border, depth;
    XGetGeometry(dpy_, root_, &r, &x, &y, &w, &h, &border, &depth);
    rootRect_ = {0, 0, static_cast<std::int32_t>(w), static_cast<std::int32_t>(h)};
    std::optional<TRect> primary, atOrigin;
    // Any client may declare a monitor anywhere; only what lies on the root can show a window.
    auto OnRoot = [this](const TRect& monitor) { return monitor.Intersect(rootRect_); };
    if (randrMonitors_) {
        int n = 0;
        // True asks for active monitors only.
        if (XRRMonitorInfo* m = XRRGetMonitors(dpy_, root_, True, &n)) {
            for (int i = 0; i < n; ++i) {
                const TRect r = OnRoot({m[i].x, m[i].y, m[i].x + m[i].width, m[i].y + m[i].height});
                if (r.IsEmpty()) continue;
                // The first monitor marked primary wins; monitors wholly off the root were skipped
                // just before.
                if (m[i].primary && !primary) primary = r;
                if (r.Contains({0, 0}) && !atOrigin) atOrigin = r;
            }
            XRRFreeMonitors(m);
        }
    } else if (randrEvent_ >= 0) {
        if (XRRScreenResources* res = XRRGetScreenResourcesCurrent(dpy_, root_)) {
            // Pre-1.5 servers: each output with a CRTC counts as a monitor, and the output
            // XRRGetOutputPrimary names is the primary.
            const RROutput out = XRRGetOutputPrimary(dpy_, root_);
            for (int i = 0; i < res->noutput; ++i) {
                XRROutputInfo* info = XRRGetOutputInfo(dpy_, res, res->outputs[i]);
                if (!info) continue;
                if (info->crtc) {
                    if (XRRCrtcInfo* c = XRRGetCrtcInfo(dpy_, res, info->crtc)) {
                        const TRect r = OnRoot({c->x, c->y, c->x + static_cast<std::int32_t>(c->width),
                                                c->y + static_cast<std::int32_t>(c->height)});
                        if (!r.IsEmpty() && res->outputs[i] == out) primary = r;
                        if (!r.IsEmpty() && r.Contains({0, 0}) && !atOrigin) atOrigin = r;
                        XRRFreeCrtcInfo(c);
                    }
                }
                XRRFreeOutputInfo(info);
            }
            XRRFreeScreenResources(res);
        }
    }
    // No primary (Xvfb, XWayland), or one wholly off the root: the monitor at the origin, else
    // the whole root window.
    primary_ = primary ? *primary : atOrigin ? *atOrigin : rootRect_;
    valid_ = true;
}

const TRect& X11Monitors::Primary() {
    if (!valid_) Refresh();
    return primary_;
}

const TRect& X11Monitors::RootRect() {
    if (!valid_) Refresh();
    return rootRect_;
}

// Moves root coordinates so the primary's top-left becomes the origin: with the primary at (1920,
// 0), root point (2000, 50) becomes (80, 50).
TPoint X11Monitors::ToScreen(int rootX, int rootY) {
    const TRect& p = Primary();
    return {rootX - p.left, rootY - p.top};
}

std::int32_t X11Monitors::TextHeight() {
    // Computed on the first call only and kept in textHeight_.
    if (!textHeight_) {
        double dpi = 96;
        if (const char* resources = XResourceManagerString(dpy_)) {
            XrmInitialize();
            if (XrmDatabase db = XrmGetStringDatabase(resources)) {
                char* type = nullptr;
                XrmValue value{};
                if (XrmGetResource(db, "Xft.dpi", "Xft.Dpi", &type, &value) && value.addr) {
                    // strtod gives 0 for text that is not a number, which leaves 96 in place.
                    const double d = std::strtod(value.addr, nullptr);
                    if (d > 0) dpi = d;
                }
                XrmDestroyDatabase(db);
            }
        }
        // 13 pixels at 96 dpi, scaled: Xft.dpi 144 gives 19.5, rounded to 20.
        textHeight_ = static_cast<std::int32_t>(std::lround(13 * dpi / 96));
    }
    return *textHeight_;
}

}  // namespace plat
