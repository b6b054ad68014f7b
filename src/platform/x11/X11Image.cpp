#include "platform/x11/X11Image.h"

#include <sys/ipc.h>
#include <sys/shm.h>

#include <algorithm>
#include <cstdlib>

#include "platform/x11/X11Errors.h"

namespace plat {

X11Image::X11Image(Display* dpy, Visual* visual, int depth, int width, int height, bool useShm)
    : dpy_(dpy), visual_(visual), depth_(depth) {
    if (width <= 0 || height <= 0) return;
    if (useShm && CreateShared(visual, depth, width, height)) return;
    image_ = Header(width, height, nullptr);
    if (!image_) return;
    capacity_ = static_cast<long>(image_->bytes_per_line) * height;
    image_->data = static_cast<char*>(std::malloc(static_cast<std::size_t>(capacity_)));
    if (!image_->data) {
        XDestroyImage(image_);
        image_ = nullptr;
    }
}

XImage* X11Image::Header(int width, int height, char* data) {
    const auto w = static_cast<unsigned>(width), h = static_cast<unsigned>(height);
    if (shared_) return XShmCreateImage(dpy_, visual_, static_cast<unsigned>(depth_), ZPixmap, data, &shm_, w, h);
    return XCreateImage(dpy_, visual_, static_cast<unsigned>(depth_), ZPixmap, 0, data, w, h, 32, 0);
}

int X11Image::RowsFor(int width) const {
    if (!image_ || width <= 0) return 0;
    const long line = (static_cast<long>(width) * image_->bits_per_pixel + 31) / 32 * 4;
    return static_cast<int>(std::min<long>(capacity_ / line, 1 << 30));
}

bool X11Image::Reshape(int width, int height) {
    if (!image_ || width <= 0 || height <= 0 || height > RowsFor(width)) return false;
    if (width == image_->width && height == image_->height) return true;
    XImage* next = Header(width, height, image_->data);
    if (!next) return false;
    image_->data = nullptr;  // the memory goes on with the new header
    XDestroyImage(image_);
    image_ = next;
    return true;
}

bool X11Image::CreateShared(Visual* visual, int depth, int width, int height) {
    image_ = XShmCreateImage(dpy_, visual, static_cast<unsigned>(depth), ZPixmap, nullptr, &shm_,
                             static_cast<unsigned>(width), static_cast<unsigned>(height));
    if (!image_) return false;
    const long bytes = static_cast<long>(image_->bytes_per_line) * height;
    capacity_ = bytes;
    // Screen contents are private: the segment is readable by this user only.
    shm_.shmid = bytes > 0 ? shmget(IPC_PRIVATE, static_cast<std::size_t>(bytes), IPC_CREAT | 0600) : -1;
    if (shm_.shmid >= 0) {
        shm_.shmaddr = static_cast<char*>(shmat(shm_.shmid, nullptr, 0));
        if (shm_.shmaddr == reinterpret_cast<char*>(-1)) shm_.shmaddr = nullptr;
    }
    bool attached = false;
    if (shm_.shmaddr) {
        image_->data = shm_.shmaddr;
        shm_.readOnly = False;
        // A remote server (or one run by another user) refuses the attach with an error.
        X11ErrorTrap trap(dpy_);
        attached = XShmAttach(dpy_, &shm_) && !trap.Failed();
    }
    // Marked for removal at once: the segment goes away with the last detach, even after a crash.
    if (shm_.shmid >= 0) shmctl(shm_.shmid, IPC_RMID, nullptr);
    if (attached) {
        shared_ = true;
        return true;
    }
    if (shm_.shmaddr) shmdt(shm_.shmaddr);
    image_->data = nullptr;
    XDestroyImage(image_);
    image_ = nullptr;
    shm_ = {};
    capacity_ = 0;
    return false;
}

X11Image::~X11Image() {
    if (!image_) return;
    if (shared_) {
        XShmDetach(dpy_, &shm_);
        XSync(dpy_, False);
        shmdt(shm_.shmaddr);
        image_->data = nullptr;
    }
    XDestroyImage(image_);  // frees plain data as well
}

void X11Image::Put(Drawable d, GC gc, int sx, int sy, int dx, int dy, int w, int h) {
    if (!image_ || w <= 0 || h <= 0) return;
    // Through the connection even from shared memory: Xlib has sent the pixels when it returns,
    // where a shared put would have to wait for the server before the image is written again.
    XPutImage(dpy_, d, gc, image_, sx, sy, dx, dy, static_cast<unsigned>(w), static_cast<unsigned>(h));
}

bool X11Image::Get(Drawable d, int x, int y) {
    if (!image_) return false;
    if (shared_) return XShmGetImage(dpy_, d, image_, x, y, AllPlanes);
    return XGetSubImage(dpy_, d, x, y, static_cast<unsigned>(image_->width), static_cast<unsigned>(image_->height),
                        AllPlanes, ZPixmap, image_, 0, 0) != nullptr;
}

}  // namespace plat
