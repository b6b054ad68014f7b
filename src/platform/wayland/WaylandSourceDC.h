// The whole-screen device context over a screen source that keeps pictures of the screen (a
// desktop's screen cast or screenshots): every read is a copy out of what the source holds.
// Coordinates are relative to the primary display; outside it, or outside what the source can
// see (readable), the pixels are black in Read and unreadable (0xFFFFFFFF) in GetPixel.
#pragma once

#include <functional>

#include "platform/Platform.h"

namespace plat {

class WaylandSourceDC : public ScreenDC {
public:
    using Reader = std::function<void(const TRect& src, PixelBuffer& dst, std::int32_t dx, std::int32_t dy)>;
    using Readable = std::function<bool(TPoint)>;
    WaylandSourceDC(Reader read, TSize screen, Readable readable = {})
        : read_(std::move(read)), screen_(screen), readable_(std::move(readable)) {}

    std::uint32_t GetPixel(std::int32_t x, std::int32_t y) override {
        if (!TRect{0, 0, screen_.cx, screen_.cy}.Contains({x, y}) || (readable_ && !readable_({x, y})))
            return 0xFFFFFFFF;
        PixelBuffer one(1, 1, 0);
        read_({x, y, x + 1, y + 1}, one, 0, 0);
        return PixelToColorRef(one.at(0, 0));
    }
    void Read(const TRect& src, PixelBuffer& dst, std::int32_t dx, std::int32_t dy) override {
        read_(src, dst, dx, dy);
    }

private:
    Reader read_;
    TSize screen_;
    Readable readable_;
};

}  // namespace plat
