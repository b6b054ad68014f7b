#include "platform/x11/X11ClipboardKeeper.h"

#include <X11/Xatom.h>
#include <fcntl.h>
#include <malloc.h>
#include <poll.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <algorithm>

namespace plat {

namespace {

// Waits for the X connection until the given moment; a server that went away shows as
// readable, and the next read ends the process through the I/O error handler.
void WaitForEvents(Display* dpy, std::optional<X11Clipboard::Clock::time_point> until) {
    XFlush(dpy);
    if (XEventsQueued(dpy, QueuedAlready)) return;
    int timeout = -1;
    if (until) {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(*until - X11Clipboard::Clock::now()).count();
        timeout = static_cast<int>(std::clamp<long long>(left, 0, 24 * 3600 * 1000));
    }
    pollfd fd{ConnectionNumber(dpy), POLLIN, 0};
    poll(&fd, 1, timeout);
}

}  // namespace

void X11ClipboardKeeper::Run(const std::string& display, X11Clipboard::Contents values) {
    // Detached from the terminal and from every descriptor of the program (its X and bus
    // connections, the pipes of whoever started it), so that nobody waits for the keeper.
    setsid();
    const int null = open("/dev/null", O_RDWR);
    for (int fd = 0; fd < 3; ++fd) dup2(null, fd);
    close_range(3, ~0U, 0);
    if (chdir("/") != 0) _exit(1);  // holds no folder of the user's busy
    prctl(PR_SET_NAME, "tintorel-keeper");
    malloc_trim(0);

    Display* dpy = XOpenDisplay(display.c_str());
    if (!dpy) _exit(1);
    X11Atoms atoms{};
    atoms.Intern(dpy);
    XSetWindowAttributes attrs{};
    attrs.event_mask = PropertyChangeMask;
    const Window window = XCreateWindow(dpy, DefaultRootWindow(dpy), -10, -10, 1, 1, 0, 0, InputOnly, CopyFromParent,
                                        CWEventMask, &attrs);
    const long pid = getpid();
    XChangeProperty(dpy, window, atoms._NET_WM_PID, XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&pid), 1);

    X11Clipboard* self = nullptr;
    auto drain = [&] {
        while (XPending(dpy)) {
            XEvent ev;
            XNextEvent(dpy, &ev);
            self->HandleEvent(ev);
        }
    };
    X11Clipboard clipboard(dpy, atoms, window, [&](const std::function<bool()>& done, int ms) {
        const auto until = X11Clipboard::Clock::now() + std::chrono::milliseconds(ms);
        for (;;) {
            drain();
            if (done()) return true;
            if (X11Clipboard::Clock::now() >= until) return false;
            WaitForEvents(dpy, until);
        }
    });
    self = &clipboard;
    clipboard.Keep(std::move(values));
    if (!clipboard.Take(clipboard.ServerTime())) _exit(1);
    clipboard.AskManagerToSave();
    while (clipboard.Owned()) {
        drain();
        clipboard.Service();
        if (clipboard.Owned()) WaitForEvents(dpy, clipboard.NextDeadline());
    }
    _exit(0);
}

}  // namespace plat
