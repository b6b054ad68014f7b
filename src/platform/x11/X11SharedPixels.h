// The memory of large pictures on X11: MIT-SHM segments attached to the display, so the screen
// is copied into a picture and a picture is shown with one request each and no copy on the way.
// Segments are private to this user and marked for removal as soon as the server holds them.
#pragma once

// First: X11's macros (None, Status, Success ...) would break its names.
#include "platform/Platform.h"

#include <X11/Xlib.h>
#include <X11/extensions/XShm.h>

#include <map>
#include <mutex>
#include <thread>
#include <vector>

namespace plat {

class X11SharedPixels final : public PixelMemory {
public:
    // The process's one instance, installed as its PixelMemory on first use.
    static X11SharedPixels& Instance();

    // Segments made from now on are attached to dpy (on this thread's connection).
    void Connect(Display* dpy);
    // The server lets go of every segment; their memory stays valid for the pictures in it.
    void Disconnect(Display* dpy);
    // One released segment of exactly this size is kept for the next picture: each capture
    // makes a picture of the screen's size, and fresh pages cost a fault each on both sides
    // (on the server's side a 4K screen's take a tenth of a second). It is not kept while the
    // pictures alive hold more than half of it.
    void KeepFor(std::size_t bytes);

    void* Allocate(std::size_t bytes) override;
    bool Release(void* p) override;
    // The segment that begins at p and is attached to the connected display, or nullptr.
    const XShmSegmentInfo* Find(const void* p);

private:
    struct Segment {
        XShmSegmentInfo info{};
        std::size_t bytes = 0;
        bool attached = false;
    };
    X11SharedPixels() = default;
    void Destroy(Segment& s);
    void DestroyPending();  // what other threads released; on the connection's thread

    std::mutex mutex_;
    Display* dpy_ = nullptr;
    std::thread::id thread_;
    std::size_t keepBytes_ = 0;
    std::map<const void*, Segment> live_;
    std::vector<Segment> kept_, pending_;
};

}  // namespace plat
