// The colours a display of a given depth can show: its palette, and how any pixel rounds to
// the nearest colour it can show, so that what the virtual screen yields looks like that display.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/Platform.h"

namespace plat {

class ScreenFormat {
public:
    explicit ScreenFormat(int bitsPerPixel);

    int BitsPerPixel() const { return bits_; }
    const std::vector<std::uint32_t>& Palette() const { return palette_; }  // empty above 8 bits
    std::uint32_t Round(std::uint32_t rgb) const;
    void Round(PixelBuffer& pixels, const TRect& area) const;

private:
    std::uint32_t Nearest(std::uint32_t rgb) const;

    int bits_;
    std::vector<std::uint32_t> palette_;
    std::vector<std::uint32_t> sortedPalette_;
    std::vector<std::uint32_t> nearest_;  // the palette colour for each 5-5-5 colour
};

}  // namespace plat
