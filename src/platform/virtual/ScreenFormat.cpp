/*
 * Rounds 0x00RRGGBB colours to what a display of the given depth can show. Above 16 bits colours
 * pass unchanged, and from 9 to 16 bits each channel keeps its top five bits. At 8 bits or fewer
 * the constructor picks a palette: two colours, the 16 of kVga16, or a 216-colour cube with 40
 * greys. It then fills a 32768-entry table with the nearest palette colour for each 5-5-5 colour.
 * Round answers a palette colour with itself, found by binary search in a sorted copy, and any
 * other colour from the table.
 */
#include "platform/virtual/ScreenFormat.h"

#include <algorithm>
#include <limits>

namespace plat {

namespace {

// 6 levels per channel in steps of 51 (0, 51, …, 255) give 216 colours; with the 40 greys that
// makes 256.
std::vector<std::uint32_t> CubeAndGreys() {
    std::vector<std::uint32_t> p;
    for (std::uint32_t r = 0; r < 6; ++r)
        for (std::uint32_t g = 0; g < 6; ++g)
            for (std::uint32_t b = 0; b < 6; ++b) p.push_back((r * 51) << 16 | (g * 51) << 8 | (b * 51));
    // Black and white are already in the cube; the 40 greys fill the steps between.
    for (std::uint32_t i = 1; i <= 40; ++i) {
        // Integer division: i = 1 gives 6 and i = 40 gives 248, so neither black nor white is
        // repeated.
        std::uint32_t v = i * 255 / 41;
        p.push_back(v << 16 | v << 8 | v);
    }
    return p;
}

const std::vector<std::uint32_t> kVga16 = {
    0x000000, 0x800000, 0x008000, 0x808000, 0x000080, 0x800080, 0x008080, 0xC0C0C0,
    0x808080, 0xFF0000, 0x00FF00, 0xFFFF00, 0x0000FF, 0xFF00FF, 0x00FFFF, 0xFFFFFF,
};

std::uint32_t Channel(std::uint32_t rgb, int shift) { return (rgb >> shift) & 0xFF; }

// Squared distance over the three channels; at most 3 × 255² = 195075, so it fits in 32 bits.
std::uint32_t Distance(std::uint32_t a, std::uint32_t b) {
    std::uint32_t d = 0;
    for (int shift : {16, 8, 0}) {
        int c = static_cast<int>(Channel(a, shift)) - static_cast<int>(Channel(b, shift));
        d += static_cast<std::uint32_t>(c * c);
    }
    return d;
}

// Example: 0xFF8000 gives 31 << 10 | 16 << 5 | 0 = 32256.
std::uint32_t Index555(std::uint32_t rgb) {
    return (Channel(rgb, 16) >> 3) << 10 | (Channel(rgb, 8) >> 3) << 5 | (Channel(rgb, 0) >> 3);
}

}  // namespace

ScreenFormat::ScreenFormat(int bitsPerPixel) : bits_(bitsPerPixel) {
    // Deeper formats round without a palette, so palette_ stays empty and no table is built.
    if (bits_ > 8) return;
    if (bits_ <= 1)
        palette_ = {0x000000, 0xFFFFFF};
    else if (bits_ <= 4)
        palette_ = kVga16;
    else
        palette_ = CubeAndGreys();
    sortedPalette_ = palette_;
    std::sort(sortedPalette_.begin(), sortedPalette_.end());

    // A lookup by the top five bits of each channel keeps rounding a whole screen cheap.
    nearest_.resize(1 << 15);
    for (std::uint32_t i = 0; i < nearest_.size(); ++i) {
        // Widens five bits to eight by repeating the top bits: 31 becomes 255 and 16 becomes 132.
        auto expand = [](std::uint32_t v5) { return v5 << 3 | v5 >> 2; };
        std::uint32_t centre = expand(i >> 10) << 16 | expand((i >> 5) & 31) << 8 | expand(i & 31);
        // The table holds the nearest colour to each cell's centre, so a colour can map to a
        // neighbour of its own exact nearest.
        nearest_[i] = Nearest(centre);
    }
}

std::uint32_t ScreenFormat::Nearest(std::uint32_t rgb) const {
    // The comparison is strict, so a tie keeps the earlier palette entry.
    std::uint32_t best = palette_.front(), bestDistance = std::numeric_limits<std::uint32_t>::max();
    for (std::uint32_t c : palette_) {
        std::uint32_t d = Distance(rgb, c);
        if (d < bestDistance) best = c, bestDistance = d;
    }
    return best;
}

std::uint32_t ScreenFormat::Round(std::uint32_t rgb) const {
    // The top byte is dropped before any rounding.
    rgb &= 0x00FFFFFF;
    if (bits_ > 16) return rgb;
    if (bits_ > 8) {
        // 5-5-5: the top five bits of each channel, repeated into the low three.
        std::uint32_t high = rgb & 0x00F8F8F8;
        // Example: a channel of 200 (0xC8) becomes 0xC8 | 6 = 206; 0xF8 becomes 255 and 0 stays 0.
        return high | ((high >> 5) & 0x00070707);
    }
    // A colour the palette holds stays itself, so rounding twice changes nothing.
    if (std::binary_search(sortedPalette_.begin(), sortedPalette_.end(), rgb)) return rgb;
    return nearest_[Index555(rgb)];
}

void ScreenFormat::Round(PixelBuffer& pixels, const TRect& area) const {
    if (bits_ > 16) return;
    // The area is clipped to the buffer, so rectangles partly outside it are allowed.
    TRect r = area.Intersect({0, 0, pixels.width, pixels.height});
    for (std::int32_t y = r.top; y < r.bottom; ++y)
        for (std::int32_t x = r.left; x < r.right; ++x) pixels.at(x, y) = Round(pixels.at(x, y));
}

}  // namespace plat
