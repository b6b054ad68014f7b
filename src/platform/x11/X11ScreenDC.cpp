#include "platform/x11/X11ScreenDC.h"

#include <X11/Xutil.h>

#include <algorithm>

#include "platform/x11/X11Image.h"
#include "platform/x11/X11SharedPixels.h"

namespace plat {

namespace {
// Below this many pixels a plain GetImage beats setting up a shared segment.
constexpr long kShmThreshold = 256 * 256;
}  // namespace

bool X11ScreenDC::FetchInPlace(const TRect& area, PixelBuffer& out, std::int32_t dx, std::int32_t dy) {
    const int w = area.Width(), h = area.Height();
    if (!s_.direct || dx != 0 || w != out.width) return false;
    const XShmSegmentInfo* seg = X11SharedPixels::Instance().Find(out.pixels.data());
    if (!seg) return false;
    std::uint32_t* rows = &out.at(0, dy);
    XImage* img =
        XShmCreateImage(s_.dpy, s_.visual, static_cast<unsigned>(s_.depth), ZPixmap, reinterpret_cast<char*>(rows),
                        const_cast<XShmSegmentInfo*>(seg), static_cast<unsigned>(w), static_cast<unsigned>(h));
    if (!img) return false;
    const bool ok = XShmGetImage(s_.dpy, s_.root, img, area.left, area.top, AllPlanes);
    img->data = nullptr;
    XDestroyImage(img);
    if (!ok) return false;
    // The server hands back the unused fourth byte as it holds it, and clients may have left
    // anything there; the drawing layout has it 0. Looking costs half of clearing.
    const std::size_t n = static_cast<std::size_t>(w) * h;
    std::uint32_t high = 0;
    for (std::size_t i = 0; i < n; ++i) high |= rows[i];
    if (high >> 24)
        for (std::size_t i = 0; i < n; ++i) rows[i] &= 0x00FFFFFF;
    return true;
}

bool X11ScreenDC::Fetch(const TRect& area, PixelBuffer& out, std::int32_t dx, std::int32_t dy) {
    const int w = area.Width(), h = area.Height();
    if (FetchInPlace(area, out, dx, dy)) return true;
    const int rows = s_.band ? std::min(s_.band->RowsFor(w), h) : 0;
    if (static_cast<long>(w) * h < kShmThreshold || rows <= 0) {
        // A fresh image from the server: reading into one of ours would copy it pixel by pixel.
        XImage* img = XGetImage(s_.dpy, s_.root, area.left, area.top, static_cast<unsigned>(w),
                                static_cast<unsigned>(h), AllPlanes, ZPixmap);
        if (!img) return false;
        s_.format.ImageToRgb(*img, 0, 0, w, h, out, dx, dy);
        XDestroyImage(img);
        return true;
    }
    // Band by band: the server's copy into the band is still in the processor's cache when we
    // convert it, and the segment stays small at any screen size.
    X11Image* band = s_.band;
    band->Reshape(w, rows);
    for (int y = 0; y < h; y += rows) {
        // The last band is read flush with the area's bottom; its rows already done are skipped.
        const int top = std::min(y, h - rows);
        if (!band->Get(s_.root, area.left, area.top + top)) return false;
        s_.format.ImageToRgb(band->Image(), 0, y - top, w, std::min(rows, h - y), out, dx, dy + y);
    }
    return true;
}

bool X11ScreenDC::CacheSquareAround(std::int32_t rx, std::int32_t ry) {
    // The square is centred on the pixel the way the magnifier's 1x view is, then pushed back
    // inside the screen, so that every later read around the same pixel falls inside it.
    const TRect& r = s_.rootRect;
    const std::int32_t w = std::min(kSquare, r.Width()), h = std::min(kSquare, r.Height());
    const std::int32_t left = std::clamp(rx - kSquare / 2, r.left, r.right - w);
    const std::int32_t top = std::clamp(ry - kSquare / 2, r.top, r.bottom - h);
    const TRect area{left, top, left + w, top + h};
    cache_ = PixelBuffer(w, h, 0);
    if (!Fetch(area, cache_, 0, 0)) {
        cacheRect_ = {};
        return false;
    }
    cacheRect_ = area;
    return true;
}

std::uint32_t X11ScreenDC::GetPixel(std::int32_t x, std::int32_t y) {
    const std::int32_t rx = x + s_.primaryOrigin.x, ry = y + s_.primaryOrigin.y;
    if (!s_.rootRect.Contains({rx, ry})) return 0xFFFFFFFF;
    if (!cacheRect_.Contains({rx, ry}) && !CacheSquareAround(rx, ry)) return 0xFFFFFFFF;
    return PixelToColorRef(cache_.at(rx - cacheRect_.left, ry - cacheRect_.top));
}

void X11ScreenDC::Read(const TRect& src, PixelBuffer& dst, std::int32_t dx, std::int32_t dy) {
    // What of src lands inside dst, in dst's coordinates; ox, oy take it to root coordinates.
    const TRect target = TRect{dx, dy, dx + src.Width(), dy + src.Height()}.Intersect({0, 0, dst.width, dst.height});
    if (target.IsEmpty()) return;
    const std::int32_t ox = s_.primaryOrigin.x + src.left - dx, oy = s_.primaryOrigin.y + src.top - dy;
    const TRect inside = target.Offset(ox, oy).Intersect(s_.rootRect).Offset(-ox, -oy);
    auto black = [&](const TRect& r) {
        if (r.IsEmpty()) return;
        for (std::int32_t y = r.top; y < r.bottom; ++y) std::fill_n(&dst.at(r.left, y), r.Width(), 0u);
    };
    if (inside.IsEmpty()) {
        black(target);
        return;
    }
    // Outside the root window the picture is black: the bands around what the screen has.
    black({target.left, target.top, target.right, inside.top});
    black({target.left, inside.bottom, target.right, target.bottom});
    black({target.left, inside.top, inside.left, inside.bottom});
    black({inside.right, inside.top, target.right, inside.bottom});

    const TRect rootArea = inside.Offset(ox, oy);
    if (rootArea.Intersect(cacheRect_) == rootArea) {
        for (std::int32_t y = inside.top; y < inside.bottom; ++y)
            std::copy_n(&cache_.at(rootArea.left - cacheRect_.left, y + oy - cacheRect_.top), inside.Width(),
                        &dst.at(inside.left, y));
    } else if (!Fetch(rootArea, dst, inside.left, inside.top)) {
        black(inside);
    }
}

}  // namespace plat
