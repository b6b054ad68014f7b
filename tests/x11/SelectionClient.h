// What the X11 test tools share as selection clients: waiting for an event with a deadline,
// reading a property whole, owning a selection and answering a request. Written against Xlib
// on its own, so that the tests do not check the program with its own code.
#pragma once

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <poll.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace selection_client {

using Clock = std::chrono::steady_clock;

// The display named by $DISPLAY, or the end of the tool with a message.
inline Display* OpenDisplay(const char* tool) {
    Display* dpy = XOpenDisplay(nullptr);
    if (!dpy) {
        std::fprintf(stderr, "%s: no display\n", tool);
        std::exit(1);
    }
    return dpy;
}

// The next event, or false when none comes by the deadline.
inline bool NextEvent(Display* dpy, XEvent& ev, Clock::time_point until) {
    for (;;) {
        if (XPending(dpy)) {
            XNextEvent(dpy, &ev);
            return true;
        }
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(until - Clock::now()).count();
        if (left <= 0) return false;
        pollfd fd{ConnectionNumber(dpy), POLLIN, 0};
        poll(&fd, 1, static_cast<int>(left));
    }
}

// A small window of our own that hears its property changes: where values are delivered.
inline Window MakeWindow(Display* dpy) {
    const Window w = XCreateSimpleWindow(dpy, DefaultRootWindow(dpy), 0, 0, 1, 1, 0, 0, 0);
    XSelectInput(dpy, w, PropertyChangeMask);
    return w;
}

// Takes the selection for w; prints "ready" for the test that waits on it.
inline bool Own(Display* dpy, Window w, Atom selection) {
    XSetSelectionOwner(dpy, selection, w, CurrentTime);
    if (XGetSelectionOwner(dpy, selection) != w) return false;
    std::printf("ready\n");
    std::fflush(stdout);
    return true;
}

// Tells the requestor that its value is in property (None: refused).
inline void Reply(Display* dpy, const XSelectionRequestEvent& req, Atom property) {
    XEvent reply{};
    reply.xselection.type = SelectionNotify;
    reply.xselection.requestor = req.requestor;
    reply.xselection.selection = req.selection;
    reply.xselection.target = req.target;
    reply.xselection.time = req.time;
    reply.xselection.property = property;
    XSendEvent(dpy, req.requestor, False, NoEventMask, &reply);
    XFlush(dpy);
}

struct Value {
    Atom type = None;
    int format = 8;
    std::vector<unsigned char> bytes;  // format 32 items as longs, as Xlib hands them out

    std::size_t Unit() const { return format == 32 ? sizeof(long) : static_cast<std::size_t>(format / 8); }
};

// Reads the property whole and deletes it (which asks an INCR sender for the next piece);
// false when it is not there.
inline bool Take(Display* dpy, Window w, Atom property, Value& v) {
    v.bytes.clear();
    long offset = 0;
    for (;;) {
        unsigned long items = 0, after = 0;
        unsigned char* data = nullptr;
        if (XGetWindowProperty(dpy, w, property, offset, 1 << 20, False, AnyPropertyType, &v.type, &v.format, &items,
                               &after, &data) != Success ||
            v.type == None) {
            if (data) XFree(data);
            return false;
        }
        v.bytes.insert(v.bytes.end(), data, data + items * v.Unit());
        offset += static_cast<long>(items * v.format / 32);
        XFree(data);
        if (!after) break;
    }
    XDeleteProperty(dpy, w, property);
    return true;
}

}  // namespace selection_client
