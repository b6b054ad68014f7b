// The floor the capture is measured against: a program that does only the requests a capture
// needs, driven the same way as the real program by capture_latency.
//   capture_floor    maps a 64x64 button at (0, 0). A click on it hides it, waits the same
//                    100 ms as the program, copies the screen with one XShmGetImage into a
//                    segment made beforehand, maps a full-screen override-redirect window and
//                    fills it with one XShmPutImage and an XSync. On that window each pointer
//                    move erases the crosshair and draws the new one: four XDrawLine with
//                    GXinvert and one flush. A click there hides it and shows the button again.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <unistd.h>

#include <cstdio>

int main() {
    Display* dpy = XOpenDisplay(nullptr);
    if (!dpy || !XShmQueryExtension(dpy)) {
        std::fprintf(stderr, "capture_floor: no display with MIT-SHM\n");
        return 1;
    }
    const int scr = DefaultScreen(dpy);
    const Window root = RootWindow(dpy, scr);
    const int w = DisplayWidth(dpy, scr), h = DisplayHeight(dpy, scr);
    Visual* visual = DefaultVisual(dpy, scr);
    const int depth = DefaultDepth(dpy, scr);

    XShmSegmentInfo shm{};
    XImage* img = XShmCreateImage(dpy, visual, static_cast<unsigned>(depth), ZPixmap, nullptr, &shm,
                                  static_cast<unsigned>(w), static_cast<unsigned>(h));
    shm.shmid = shmget(IPC_PRIVATE, static_cast<size_t>(img->bytes_per_line) * h, IPC_CREAT | 0600);
    shm.shmaddr = img->data = static_cast<char*>(shmat(shm.shmid, nullptr, 0));
    shm.readOnly = False;
    XShmAttach(dpy, &shm);
    XSync(dpy, False);
    shmctl(shm.shmid, IPC_RMID, nullptr);
    XShmGetImage(dpy, root, img, 0, 0, AllPlanes);  // the segment's pages are touched once here

    XSetWindowAttributes a{};
    a.override_redirect = True;
    a.background_pixel = WhitePixel(dpy, scr);
    a.event_mask = ButtonPressMask;
    const Window button = XCreateWindow(dpy, root, 0, 0, 64, 64, 0, CopyFromParent, InputOutput, CopyFromParent,
                                        CWOverrideRedirect | CWBackPixel | CWEventMask, &a);
    a.background_pixmap = None;
    a.event_mask = ButtonPressMask | PointerMotionMask;
    const Window overlay =
        XCreateWindow(dpy, root, 0, 0, static_cast<unsigned>(w), static_cast<unsigned>(h), 0, CopyFromParent,
                      InputOutput, CopyFromParent, CWOverrideRedirect | CWBackPixmap | CWEventMask, &a);
    XGCValues gcv{};
    gcv.graphics_exposures = False;
    const GC copy = XCreateGC(dpy, overlay, GCGraphicsExposures, &gcv);
    gcv.function = GXinvert;
    const GC invert = XCreateGC(dpy, overlay, GCGraphicsExposures | GCFunction, &gcv);
    XMapRaised(dpy, button);
    XSync(dpy, False);

    int cx = -1, cy = -1;
    for (;;) {
        XEvent ev;
        XNextEvent(dpy, &ev);
        if (ev.type == ButtonPress && ev.xbutton.window == button) {
            XUnmapWindow(dpy, button);
            XSync(dpy, False);
            usleep(100000);
            XShmGetImage(dpy, root, img, 0, 0, AllPlanes);
            XMapRaised(dpy, overlay);
            XShmPutImage(dpy, overlay, copy, img, 0, 0, 0, 0, static_cast<unsigned>(w), static_cast<unsigned>(h),
                         False);
            XSync(dpy, False);
            cx = cy = -1;
        } else if (ev.type == ButtonPress) {
            XUnmapWindow(dpy, overlay);
            XMapRaised(dpy, button);
            XSync(dpy, False);
        } else if (ev.type == MotionNotify) {
            while (XCheckTypedWindowEvent(dpy, overlay, MotionNotify, &ev)) {
            }
            if (cx >= 0) {
                XDrawLine(dpy, overlay, invert, cx, 0, cx, h - 1);
                XDrawLine(dpy, overlay, invert, 0, cy, w - 1, cy);
            }
            cx = ev.xmotion.x;
            cy = ev.xmotion.y;
            XDrawLine(dpy, overlay, invert, cx, 0, cx, h - 1);
            XDrawLine(dpy, overlay, invert, 0, cy, w - 1, cy);
            XFlush(dpy);
        }
    }
}
