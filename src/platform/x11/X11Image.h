// An XImage of the screen's format, in a MIT-SHM segment when the server allows it (private to
// this user, removed as soon as the server has attached it), in plain memory otherwise. Its
// memory can be taken for an image of another shape that fits (Reshape).
#pragma once

// First: X11's macros (None, Status, Success ...) would break its names.
#include "platform/Platform.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>

namespace plat {

class X11Image {
public:
    // useShm: try shared memory first. Check Valid() afterwards.
    X11Image(Display* dpy, Visual* visual, int depth, int width, int height, bool useShm);
    ~X11Image();
    X11Image(const X11Image&) = delete;
    X11Image& operator=(const X11Image&) = delete;

    // Makes the image width x height over the same memory; false (and unchanged) when that does
    // not fit.
    bool Reshape(int width, int height);
    // How many rows of the given width fit.
    int RowsFor(int width) const;

    bool Valid() const { return image_ != nullptr; }
    XImage& Image() { return *image_; }
    int Width() const { return image_ ? image_->width : 0; }
    int Height() const { return image_ ? image_->height : 0; }

    // Draws the w x h block at (sx, sy) of the image at (dx, dy) of d; returns once the server
    // is done with the image, so it can be written again at once.
    void Put(Drawable d, GC gc, int sx, int sy, int dx, int dy, int w, int h);
    // Fills the whole image from d at (x, y); false when the server refused.
    bool Get(Drawable d, int x, int y);

private:
    bool CreateShared(Visual* visual, int depth, int width, int height);
    XImage* Header(int width, int height, char* data);

    Display* dpy_;
    Visual* visual_;
    int depth_;
    long capacity_ = 0;  // bytes
    XImage* image_ = nullptr;
    XShmSegmentInfo shm_{};
    bool shared_ = false;
};

}  // namespace plat
