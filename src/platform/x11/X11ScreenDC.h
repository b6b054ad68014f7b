// The whole-screen device context on X11: reads the root window. The probe's pixel and the
// magnifier's square come from one 64x64 read per context. A read of whole rows into a picture
// in shared memory (X11SharedPixels) of the drawing layout is one request into its pixels;
// other large reads go through MIT-SHM band by band.
// Coordinates are relative to the primary monitor; pixels outside the root window are black
// in Read and unreadable (0xFFFFFFFF) in GetPixel.
#pragma once

// First: X11's macros (None, Status, Success ...) would break its names.
#include "platform/Platform.h"

#include <X11/Xlib.h>

#include "platform/x11/X11PixelFormat.h"

namespace plat {

class X11Image;

class X11ScreenDC : public ScreenDC {
public:
    struct Screen {
        Display* dpy = nullptr;
        Window root = 0;
        Visual* visual = nullptr;
        int depth = 0;
        X11PixelFormat format;
        bool direct = false;   // the screen's images are 0x00RRGGBB words in host order
        TRect rootRect;        // (0, 0, width, height)
        TPoint primaryOrigin;  // root coordinates of the primary monitor's top-left
        // The desktop's shared band that large reads go through (nullptr: none): a fresh
        // segment per read would cost its setup and a page fault per page on both sides.
        X11Image* band = nullptr;
    };

    explicit X11ScreenDC(const Screen& screen) : s_(screen) {}

    std::uint32_t GetPixel(std::int32_t x, std::int32_t y) override;
    void Read(const TRect& src, PixelBuffer& dst, std::int32_t dx, std::int32_t dy) override;

    static constexpr int kSquare = 64;

private:
    // Copies rootArea (inside the root window) to (dx, dy) of out; false when the server refused.
    bool Fetch(const TRect& rootArea, PixelBuffer& out, std::int32_t dx, std::int32_t dy);
    // One request straight into out's shared pixels; false when out is not such a picture.
    bool FetchInPlace(const TRect& rootArea, PixelBuffer& out, std::int32_t dx, std::int32_t dy);
    bool CacheSquareAround(std::int32_t rx, std::int32_t ry);

    Screen s_;
    TRect cacheRect_;  // root coordinates of cache_; empty when nothing is cached
    PixelBuffer cache_;
};

}  // namespace plat
