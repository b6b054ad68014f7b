// Clipboard clients for the X11 tests, each doing one thing another program may do:
//   clipboard_client incr-owner          owns CLIPBOARD and answers text with an INCR stream that never ends
//   clipboard_client silent-owner        owns CLIPBOARD and never answers
//   clipboard_client atom-owner          owns CLIPBOARD and answers text requests with a value of type ATOM
//   clipboard_client deaf-manager        owns CLIPBOARD_MANAGER and never answers SAVE_TARGETS
//     (the owners print "ready" once they own the selection, then run until killed)
//   clipboard_client multiple OUT1 OUT2  asks for image/png and image/bmp in one MULTIPLE request and
//                                        reads both at once into the files
//   clipboard_client read TARGET OUT [--requestor WINDOW] [--pause-ms MS]
//                                        reads TARGET into OUT, INCR included; with --requestor the
//                                        request names that window (and the value is read from it);
//                                        --pause-ms waits that long before asking for the second piece
//                                        and says "paused" on stderr as it starts to
//   clipboard_client latency TARGET      asks for TARGET and, until it is complete, asks for TARGETS
//                                        every 10 ms; prints the longest wait for a TARGETS answer in ms
//                                        before TARGET's first answer came, and after it (its transfer)
//   clipboard_client owner-pid           prints _NET_WM_PID of the CLIPBOARD owner's window, or "none"
// A read exits 0 when the value is complete, 1 when a piece does not come within 10 s.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "SelectionClient.h"

namespace {

using namespace selection_client;
Display* dpy;

Atom A(const char* name) { return XInternAtom(dpy, name, False); }

int IgnoreErrors(Display*, XErrorEvent*) { return 0; }

// Serves CLIPBOARD (or the manager selection) as mode says, until killed.
int Owner(const std::string& mode) {
    const Window w = MakeWindow(dpy);
    if (!Own(dpy, w, A(mode == "deaf-manager" ? "CLIPBOARD_MANAGER" : "CLIPBOARD"))) return 1;
    const Atom incr = A("INCR"), utf8 = A("UTF8_STRING"), targets = A("TARGETS");
    std::vector<std::pair<Window, Atom>> streams;
    const std::string piece(60000, 'x');
    for (;;) {
        XEvent ev;
        XNextEvent(dpy, &ev);
        if (ev.type == PropertyNotify && ev.xproperty.state == PropertyDelete &&
            std::find(streams.begin(), streams.end(), std::pair{ev.xproperty.window, ev.xproperty.atom}) !=
                streams.end()) {
            XChangeProperty(dpy, ev.xproperty.window, ev.xproperty.atom, utf8, 8, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(piece.data()), static_cast<int>(piece.size()));
            XFlush(dpy);
            continue;
        }
        if (ev.type != SelectionRequest || mode == "silent-owner" || mode == "deaf-manager") continue;
        const XSelectionRequestEvent req = ev.xselectionrequest;
        const Atom prop = req.property != None ? req.property : req.target;
        if (req.target == targets) {
            const long t[] = {static_cast<long>(targets), static_cast<long>(utf8), XA_STRING};
            XChangeProperty(dpy, req.requestor, prop, XA_ATOM, 32, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(t), 3);
        } else if (mode == "atom-owner") {
            const long t = static_cast<long>(utf8);
            XChangeProperty(dpy, req.requestor, prop, XA_ATOM, 32, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(&t), 1);
        } else {
            XSelectInput(dpy, req.requestor, PropertyChangeMask);
            const long size = 1L << 40;  // more than anyone should take
            XChangeProperty(dpy, req.requestor, prop, incr, 32, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(&size), 1);
            streams.emplace_back(req.requestor, prop);
        }
        Reply(dpy, req, prop);
    }
}

// One value being read from the window's property, INCR included.
struct Reading {
    Reading(Window w, Atom p, std::string o) : window(w), property(p), out(std::move(o)) {}
    Window window;
    Atom property;
    std::string out;
    bool incr = false, done = false;
    std::vector<unsigned char> data;
    int pieces = 0;
};

// Handles the first value or the next piece of r; pauseMs waits before the second piece is asked for.
void Step(Reading& r, int pauseMs) {
    Value v;
    if (r.incr && pauseMs > 0 && r.pieces == 1) {
        std::fprintf(stderr, "paused\n");
        std::this_thread::sleep_for(std::chrono::milliseconds(pauseMs));
    }
    if (!Take(dpy, r.window, r.property, v)) return;
    const std::vector<unsigned char>& bytes = v.bytes;
    ++r.pieces;
    if (!r.incr && v.type == A("INCR")) {
        r.incr = true;
        return;
    }
    if (r.incr && !bytes.empty()) {
        r.data.insert(r.data.end(), bytes.begin(), bytes.end());
        return;
    }
    if (!r.incr) r.data = bytes;
    r.done = true;
    if (FILE* f = std::fopen(r.out.c_str(), "wb")) {
        std::fwrite(r.data.data(), 1, r.data.size(), f);
        std::fclose(f);
    }
}

// Follows the readings until all are done; false when one stalls for 10 s.
bool Follow(std::vector<Reading>& readings, int pauseMs, bool notified) {
    auto until = Clock::now() + std::chrono::seconds(10);
    for (;;) {
        if (std::all_of(readings.begin(), readings.end(), [](const Reading& r) { return r.done; })) return true;
        XEvent ev;
        if (!NextEvent(dpy, ev, until)) return false;
        for (Reading& r : readings) {
            if (r.done) continue;
            const bool first = notified && !r.incr && ev.type == SelectionNotify;
            const bool piece = ev.type == PropertyNotify && ev.xproperty.window == r.window &&
                               ev.xproperty.atom == r.property && ev.xproperty.state == PropertyNewValue &&
                               (r.incr || !notified);
            if (!first && !piece) continue;
            if (first && ev.xselection.property == None) return false;
            Step(r, pauseMs);
            until = Clock::now() + std::chrono::seconds(10);
        }
    }
}

int Read(const std::string& target, const std::string& out, Window requestor, int pauseMs) {
    const bool own = requestor == None;
    if (own) {
        requestor = MakeWindow(dpy);
    } else {
        // Our own selection on the other window: the program's stays as it is.
        XSelectInput(dpy, requestor, PropertyChangeMask);
    }
    std::vector<Reading> readings{{requestor, A("CLIENT_VALUE"), out}};
    XDeleteProperty(dpy, requestor, readings[0].property);
    XConvertSelection(dpy, A("CLIPBOARD"), A(target.c_str()), readings[0].property, requestor, CurrentTime);
    // The answer to a request that names another window goes to that window's owner; the
    // value shows here as a property change.
    return Follow(readings, pauseMs, own) ? 0 : 1;
}

int Multiple(const std::string& out1, const std::string& out2) {
    const Window w = MakeWindow(dpy);
    std::vector<Reading> readings{{w, A("CLIENT_PNG"), out1}, {w, A("CLIENT_BMP"), out2}};
    const long pairs[] = {static_cast<long>(A("image/png")), static_cast<long>(readings[0].property),
                          static_cast<long>(A("image/bmp")), static_cast<long>(readings[1].property)};
    const Atom list = A("CLIENT_LIST");
    XChangeProperty(dpy, w, list, A("ATOM_PAIR"), 32, PropModeReplace, reinterpret_cast<const unsigned char*>(pairs),
                    4);
    XConvertSelection(dpy, A("CLIPBOARD"), A("MULTIPLE"), list, w, CurrentTime);
    XEvent ev;
    do {
        if (!NextEvent(dpy, ev, Clock::now() + std::chrono::seconds(10))) return 1;
    } while (ev.type != SelectionNotify);
    if (ev.xselection.property == None) return 1;
    for (Reading& r : readings) Step(r, 0);
    return Follow(readings, 0, false) ? 0 : 1;
}

int Latency(const std::string& target) {
    const Window w = MakeWindow(dpy), probe = MakeWindow(dpy);
    std::vector<Reading> readings{{w, A("CLIENT_VALUE"), "/dev/null"}};
    XConvertSelection(dpy, A("CLIPBOARD"), A(target.c_str()), readings[0].property, w, CurrentTime);
    const Atom targets = A("TARGETS"), probeProp = A("CLIENT_TARGETS");
    double worst = 0, worstTransfer = 0;  // before the value's first answer, and after it
    auto asked = Clock::now();
    bool waiting = false;
    auto until = Clock::now() + std::chrono::seconds(10);
    auto nextAsk = Clock::now();
    while (!readings[0].done) {
        if (!waiting && Clock::now() >= nextAsk) {
            XConvertSelection(dpy, A("CLIPBOARD"), targets, probeProp, probe, CurrentTime);
            XFlush(dpy);
            asked = Clock::now();
            waiting = true;
        }
        XEvent ev;
        if (!NextEvent(dpy, ev, waiting ? until : std::min(until, nextAsk))) {
            if (Clock::now() >= until) return 1;
            continue;
        }
        if (ev.type == SelectionNotify && ev.xselection.requestor == probe) {
            const double ms = std::chrono::duration<double, std::milli>(Clock::now() - asked).count();
            double& w = readings[0].pieces ? worstTransfer : worst;
            w = std::max(w, ms);
            XDeleteProperty(dpy, probe, probeProp);
            waiting = false;
            nextAsk = Clock::now() + std::chrono::milliseconds(10);
            continue;
        }
        Reading& r = readings[0];
        const bool first = !r.incr && ev.type == SelectionNotify && ev.xselection.requestor == w;
        const bool piece = r.incr && ev.type == PropertyNotify && ev.xproperty.window == w &&
                           ev.xproperty.atom == r.property && ev.xproperty.state == PropertyNewValue;
        if (first && ev.xselection.property == None) return 1;
        if (first || piece) {
            Step(r, 0);
            until = Clock::now() + std::chrono::seconds(10);
        }
    }
    std::printf("%.0f %.0f\n", worst, worstTransfer);
    return 0;
}

int OwnerPid() {
    const Window owner = XGetSelectionOwner(dpy, A("CLIPBOARD"));
    Atom type = None;
    int format = 0;
    unsigned long items = 0, after = 0;
    unsigned char* data = nullptr;
    if (owner != None &&
        XGetWindowProperty(dpy, owner, A("_NET_WM_PID"), 0, 1, False, XA_CARDINAL, &type, &format, &items, &after,
                           &data) == Success &&
        type == XA_CARDINAL && format == 32 && items == 1) {
        std::printf("%ld\n", *reinterpret_cast<long*>(data));
    } else {
        std::printf("none\n");
    }
    if (data) XFree(data);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    dpy = OpenDisplay("clipboard_client");
    XSetErrorHandler(IgnoreErrors);
    const std::vector<std::string> args(argv + 1, argv + argc);
    const std::string cmd = args.empty() ? "" : args[0];
    if (cmd == "incr-owner" || cmd == "silent-owner" || cmd == "atom-owner" || cmd == "deaf-manager") return Owner(cmd);
    if (cmd == "multiple" && args.size() == 3) return Multiple(args[1], args[2]);
    if (cmd == "latency" && args.size() == 2) return Latency(args[1]);
    if (cmd == "owner-pid") return OwnerPid();
    if (cmd == "read" && args.size() >= 3) {
        Window requestor = None;
        int pauseMs = 0;
        for (std::size_t i = 3; i + 1 < args.size(); i += 2) {
            if (args[i] == "--requestor") requestor = std::strtoul(args[i + 1].c_str(), nullptr, 0);
            if (args[i] == "--pause-ms") pauseMs = std::atoi(args[i + 1].c_str());
        }
        return Read(args[1], args[2], requestor, pauseMs);
    }
    std::fprintf(stderr, "clipboard_client: unknown command (see the source's head)\n");
    return 2;
}
