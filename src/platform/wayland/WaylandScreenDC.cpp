#include "platform/wayland/WaylandScreenDC.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/wayland/WaylandScreenCopy.h"

namespace plat {

bool WaylandScreenDC::Fetch(const TRect& src, PixelBuffer& out, std::int32_t dx, std::int32_t dy) {
    WaylandOutputs& outputs = display_.Outputs();
    const double scale = outputs.PixelScale();
    // The part of src that lands inside out, in screen coordinates.
    const TRect wanted = src.Intersect(TRect{0, 0, out.width, out.height}.Offset(src.left - dx, src.top - dy));
    WaylandScreenCopy copier(display_);
    for (const auto& o : outputs.All()) {
        if (!o->done) continue;
        const TRect onScreen = outputs.OnScreen(*o);
        const TRect part = wanted.Intersect(onScreen);
        if (part.IsEmpty()) continue;
        // The copy is asked for in the output's logical units, whole ones around the part.
        const TRect inOutput = part.Offset(-onScreen.left, -onScreen.top);
        const TRect region = TRect{static_cast<std::int32_t>(std::floor(inOutput.left / scale)),
                                   static_cast<std::int32_t>(std::floor(inOutput.top / scale)),
                                   static_cast<std::int32_t>(std::ceil(inOutput.right / scale)),
                                   static_cast<std::int32_t>(std::ceil(inOutput.bottom / scale))}
                                 .Intersect({0, 0, o->logical.Width(), o->logical.Height()});
        auto copy = copier.Capture(*o, region, false);
        if (!copy) return false;
        // The output's pixels: the region at the scale the windows are drawn at, taken from the
        // copy at the nearest (one to one on the primary; another output may have more or fewer).
        const TSize covers{static_cast<std::int32_t>(std::lround(region.Width() * scale)),
                           static_cast<std::int32_t>(std::lround(region.Height() * scale))};
        const PixelBuffer pixels = WaylandScreenCopy::ToPixels(*copy, covers);
        if (pixels.Empty()) return false;
        const TPoint from{inOutput.left - static_cast<std::int32_t>(std::lround(region.left * scale)),
                          inOutput.top - static_cast<std::int32_t>(std::lround(region.top * scale))};
        const std::int32_t width = std::min(part.Width(), pixels.width - from.x);
        for (std::int32_t y = 0; y < part.Height() && from.y + y < pixels.height && width > 0; ++y)
            std::memcpy(&out.at(part.left - src.left + dx, part.top - src.top + dy + y),
                        pixels.pixels.data() + std::size_t(from.y + y) * pixels.width + from.x, std::size_t(width) * 4);
    }
    return true;
}

std::uint32_t WaylandScreenDC::GetPixel(std::int32_t x, std::int32_t y) {
    if (!cacheRect_.Contains({x, y})) {
        const TRect square{x - kSquare / 2, y - kSquare / 2, x + kSquare / 2, y + kSquare / 2};
        cache_ = PixelBuffer(kSquare, kSquare, 0);
        cacheRect_ = square;
        cacheValid_ = {};
        if (Fetch(square, cache_, 0, 0)) {
            for (const auto& o : display_.Outputs().All())
                if (o->done) cacheValid_ = cacheValid_.Union(square.Intersect(display_.Outputs().OnScreen(*o)));
        }
    }
    // An output layout need not be a rectangle: a pixel inside the covering box may still be
    // outside every output.
    if (!cacheValid_.Contains({x, y}) || !display_.Outputs().At({x, y})) return 0xFFFFFFFF;
    return PixelToColorRef(cache_.at(x - cacheRect_.left, y - cacheRect_.top));
}

void WaylandScreenDC::Read(const TRect& src, PixelBuffer& dst, std::int32_t dx, std::int32_t dy) {
    const TRect inDst =
        TRect{0, 0, dst.width, dst.height}.Intersect(TRect{dx, dy, dx + src.Width(), dy + src.Height()});
    if (inDst.IsEmpty()) return;
    // Black where no output is, or where the copy failed.
    for (std::int32_t y = inDst.top; y < inDst.bottom; ++y) std::fill_n(&dst.at(inDst.left, y), inDst.Width(), 0u);
    if (cacheRect_.Contains({src.left, src.top}) && cacheRect_.Contains({src.right - 1, src.bottom - 1})) {
        for (std::int32_t y = inDst.top; y < inDst.bottom; ++y)
            for (std::int32_t x = inDst.left; x < inDst.right; ++x) {
                const TPoint s{src.left + x - dx, src.top + y - dy};
                if (cacheValid_.Contains(s) && display_.Outputs().At(s))
                    dst.at(x, y) = cache_.at(s.x - cacheRect_.left, s.y - cacheRect_.top);
            }
        return;
    }
    Fetch(src, dst, dx, dy);
}

}  // namespace plat
