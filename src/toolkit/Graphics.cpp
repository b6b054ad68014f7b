#include "toolkit/Graphics.h"

#include <array>

namespace vcl {

namespace {

// The standard system colours of the classic desktop scheme, 0x00RRGGBB, by system colour index.
constexpr std::array<std::uint32_t, 31> kSystemColors{
    0xD4D0C8,  // 0 scroll bar
    0x3A6EA5,  // 1 background
    0x0A246A,  // 2 active caption
    0x808080,  // 3 inactive caption
    0xD4D0C8,  // 4 menu
    0xFFFFFF,  // 5 window
    0x000000,  // 6 window frame
    0x000000,  // 7 menu text
    0x000000,  // 8 window text
    0xFFFFFF,  // 9 caption text
    0xD4D0C8,  // 10 active border
    0xD4D0C8,  // 11 inactive border
    0x808080,  // 12 application workspace
    0x0A246A,  // 13 highlight
    0xFFFFFF,  // 14 highlight text
    0xD4D0C8,  // 15 button face
    0x808080,  // 16 button shadow
    0x808080,  // 17 gray text
    0x000000,  // 18 button text
    0xD4D0C8,  // 19 inactive caption text
    0xFFFFFF,  // 20 button highlight
    0x404040,  // 21 3D dark shadow
    0xD4D0C8,  // 22 3D light
    0x000000,  // 23 info text
    0xFFFFE1,  // 24 info background
    0xB5B5B5,  // 25
    0x000080,  // 26 hot light
    0xA6CAF0,  // 27 gradient active caption
    0xC0C0C0,  // 28 gradient inactive caption
    0x0A246A,  // 29 menu highlight
    0xD4D0C8,  // 30 menu bar
};

}  // namespace

std::uint32_t ColorToPixel(TColor c) {
    auto bits = static_cast<std::uint32_t>(c);
    if (c < 0) {
        std::uint32_t index = bits & 0xFF;
        return index < kSystemColors.size() ? kSystemColors[index] : 0x000000;
    }
    return plat::ColorRefToPixel(bits);
}

}  // namespace vcl
