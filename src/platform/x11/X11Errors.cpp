#include "platform/x11/X11Errors.h"

#include <unistd.h>

#include <cstdio>
#include <cstring>

namespace plat {

namespace {

int trapDepth = 0;
int trappedError = 0;

int OnError(Display*, XErrorEvent* e) {
    if (trapDepth > 0) {
        trappedError = e->error_code;
        return 0;
    }
    // BadWindow comes from requestors that went away; anything else is worth a line, but the
    // handler may make no requests, so the codes are printed raw.
    if (e->error_code != BadWindow)
        std::fprintf(stderr, "tintorel: X error %d (request %d.%d)\n", e->error_code, e->request_code, e->minor_code);
    return 0;
}

int OnIOError(Display*) {
    static const char msg[] = "tintorel: lost the connection to the X server\n";
    ssize_t written = write(STDERR_FILENO, msg, std::strlen(msg));
    (void)written;  // nothing is left to report a failed write to
    _exit(1);
}

}  // namespace

void X11ErrorTrap::InstallHandlers() {
    XSetErrorHandler(OnError);
    XSetIOErrorHandler(OnIOError);
}

X11ErrorTrap::X11ErrorTrap(Display* dpy) : dpy_(dpy) {
    XSync(dpy_, False);
    if (trapDepth++ == 0) trappedError = 0;
}

X11ErrorTrap::~X11ErrorTrap() {
    if (active_) Failed();
}

bool X11ErrorTrap::Failed() {
    if (active_) {
        XSync(dpy_, False);
        --trapDepth;
        active_ = false;
    }
    return trappedError != 0;
}

}  // namespace plat
