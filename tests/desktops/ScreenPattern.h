// The picture the desktop tests put on the screen: every pixel of a 4096x4096 area has a
// colour of its own, so a read that is off by one pixel, or that mixes up the channels, shows.
#pragma once

#include <cstdint>

inline std::uint32_t PatternPixel(std::int32_t x, std::int32_t y, bool inverted) {
    const std::uint32_t px = std::uint32_t(x & 255) << 16 | std::uint32_t(y & 255) << 8 |
                             std::uint32_t((x >> 8) & 15) << 4 | std::uint32_t((y >> 8) & 15);
    return inverted ? px ^ 0xFFFFFF : px;
}
