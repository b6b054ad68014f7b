#include "platform/x11/X11ScreenDC.h"

#include <X11/Xutil.h>

#include <algorithm>

#include "platform/x11/X11Image.h"

namespace plat {

namespace {
// Below this many pixels a plain GetImage beats setting up a shared segment.
constexpr long kShmThreshold = 256 * 256;
}

bool X11ScreenDC::Fetch(const TRect& area, PixelBuffer& out) {
    const int w = area.Width(), h = area.Height();
    out = PixelBuffer(w, h, 0);
    if (s_.shm && static_cast<long>(w) * h >= kShmThreshold) {
        X11Image img(s_.dpy, s_.visual, s_.depth, w, h, true);
        if (img.Valid() && img.Shared() && img.Get(s_.root, area.left, area.top)) {
            s_.format.ImageToRgb(img.Image(), 0, 0, w, h, out, 0, 0);
            return true;
        }
    }
    XImage* img = XGetImage(s_.dpy, s_.root, area.left, area.top, static_cast<unsigned>(w), static_cast<unsigned>(h),
                            AllPlanes, ZPixmap);
    if (!img) return false;
    s_.format.ImageToRgb(*img, 0, 0, w, h, out, 0, 0);
    XDestroyImage(img);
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
    if (!Fetch(area, cache_)) {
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
    // What of src lands inside dst, in root coordinates.
    const TRect target = TRect{dx, dy, dx + src.Width(), dy + src.Height()}.Intersect({0, 0, dst.width, dst.height});
    if (target.IsEmpty()) return;
    const std::int32_t ox = s_.primaryOrigin.x + src.left - dx, oy = s_.primaryOrigin.y + src.top - dy;
    const TRect wanted = target.Offset(ox, oy);
    for (std::int32_t y = target.top; y < target.bottom; ++y)
        std::fill_n(&dst.at(target.left, y), target.Width(), 0u);
    const TRect inside = wanted.Intersect(s_.rootRect);
    if (inside.IsEmpty()) return;

    PixelBuffer* from = &cache_;
    TRect fromRect = cacheRect_;
    PixelBuffer fresh;
    if (inside.Intersect(cacheRect_) != inside) {
        if (!Fetch(inside, fresh)) return;
        from = &fresh;
        fromRect = inside;
    }
    for (std::int32_t y = inside.top; y < inside.bottom; ++y)
        std::copy_n(&from->at(inside.left - fromRect.left, y - fromRect.top), inside.Width(),
                    &dst.at(inside.left - ox, y - oy));
}

}  // namespace plat
