// The whole-screen device context on a compositor with a screen copy: each read asks the
// compositor for the part of every output it covers. The probe's pixel and the magnifier's
// square come from one 64x64 copy per context.
// Coordinates are relative to the primary display; pixels outside every output are black in
// Read and unreadable (0xFFFFFFFF) in GetPixel, as is everything when a copy fails.
#pragma once

#include "platform/Platform.h"
#include "platform/wayland/WaylandDisplay.h"

namespace plat {

class WaylandScreenDC : public ScreenDC {
public:
    explicit WaylandScreenDC(WaylandDisplay& display) : display_(display) {}

    std::uint32_t GetPixel(std::int32_t x, std::int32_t y) override;
    void Read(const TRect& src, PixelBuffer& dst, std::int32_t dx, std::int32_t dy) override;

    static constexpr int kSquare = 64;

private:
    // Copies src (screen coordinates) into out at (dx, dy), clipped to out; what no output
    // shows is left as it was. False when a copy failed.
    bool Fetch(const TRect& src, PixelBuffer& out, std::int32_t dx, std::int32_t dy);

    WaylandDisplay& display_;
    TRect cacheRect_;  // screen coordinates of cache_; empty when nothing is cached
    PixelBuffer cache_;
    TRect cacheValid_;  // the part of cacheRect_ that some output showed
};

}  // namespace plat
