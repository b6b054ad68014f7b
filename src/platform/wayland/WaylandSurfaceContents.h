// What a surface shows, kept by the program: presents land in a copy of the contents, and a
// commit sends the damaged part in a buffer the compositor has released, one frame at a time
// (frame callbacks). A buffer that last showed an older frame gets every change made since.
// The buffer holds the program's pixels; on a scaled output the compositor is told the
// surface's size in its logical units (viewporter), so that each pixel shows as one.
#pragma once

#include <wayland-client.h>

#include <map>

#include "platform/Platform.h"
#include "platform/wayland/WaylandBufferPair.h"
#include "platform/wayland/WaylandDisplay.h"

struct wp_viewport;

namespace plat {

class WaylandSurfaceContents {
public:
    // translucent: the pixels carry alpha (0xAARRGGBB, premultiplied); else they are opaque.
    WaylandSurfaceContents(WaylandDisplay& display, wl_surface* surface, bool translucent = false);
    ~WaylandSurfaceContents();
    WaylandSurfaceContents(const WaylandSurfaceContents&) = delete;
    WaylandSurfaceContents& operator=(const WaylandSurfaceContents&) = delete;

    // A new size keeps what fits and sends everything with the next commit.
    void Resize(TSize size);
    TSize Size() const { return size_; }
    // Empty while released.
    const PixelBuffer& Pixels() const { return pixels_; }

    // Copies the rectangle from of pixels to at and marks it damaged.
    void Present(const PixelBuffer& pixels, const TRect& from, TPoint at);
    // Commits become possible once the surface's role has its first configure, and end when
    // it is unmapped (what was sent is then forgotten).
    void SetMapped(bool mapped);
    // The surface shown at this logical size whatever the contents' (the viewporter stretching
    // them); empty: at the contents' size.
    void StretchTo(TSize logical) { stretchTo_ = logical; }
    // A hidden surface holds no pixels: its buffers and the copy go (the next show paints it
    // anew).
    void Release();
    // Sends the damage now, or with the next frame callback or buffer release when the
    // previous frame has not been shown yet or both buffers are busy. Nothing goes before the
    // first present: a surface is not shown empty (black) before it is drawn.
    void Commit();

private:
    static void FrameDone(void* data, wl_callback* cb, std::uint32_t);

    WaylandDisplay& display_;
    wl_surface* surface_;
    wp_viewport* viewport_ = nullptr;
    TSize shownAs_;  // the logical size last given to the viewport
    TSize stretchTo_;
    WaylandBufferPair buffers_;
    void Allocate();  // the copy of the contents, after a Release

    TSize size_;
    PixelBuffer pixels_;
    TRect damage_;  // since the last commit
    // What each buffer misses of the contents: the damage since it was last written. A buffer
    // not listed is new and gets all of it.
    std::map<const WaylandShmBuffer*, TRect> owed_;
    wl_callback* frame_ = nullptr;
    bool mapped_ = false;
    bool drawn_ = false;  // presented since the surface was last released
};

}  // namespace plat
