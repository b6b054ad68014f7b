// Converts between an XImage's pixels and the 0x00RRGGBB drawing layout: on true-colour
// visuals from the channel masks, the image's bits per pixel and byte order (depth 16, 24 and 32
// alike); on palette visuals (8 bits or fewer) through the colours of the colormap.
#pragma once

// First: X11's macros (None, Status, Success ...) would break its names.
#include "platform/Platform.h"

#include <X11/Xlib.h>

#include <cstdint>
#include <unordered_map>
#include <vector>

namespace plat {

class X11PixelFormat {
public:
    X11PixelFormat() = default;
    X11PixelFormat(unsigned long redMask, unsigned long greenMask, unsigned long blueMask);
    // A palette visual: pixel values index these colours (0x00RRGGBB), the colormap's cells.
    explicit X11PixelFormat(std::vector<std::uint32_t> colormap);

    bool IsPalette() const { return !colormap_.empty(); }
    const std::vector<std::uint32_t>& Colormap() const { return colormap_; }

    std::uint32_t ToRgb(unsigned long raw) const;
    unsigned long FromRgb(std::uint32_t rgb) const;

    // Copies the w x h block at (sx, sy) of img to (dx, dy) of dst; the caller clips both.
    void ImageToRgb(const XImage& img, int sx, int sy, int w, int h, PixelBuffer& dst, int dx, int dy) const;
    // Copies the w x h block at (sx, sy) of src to (dx, dy) of img; the caller clips both.
    void RgbToImage(const PixelBuffer& src, int sx, int sy, int w, int h, XImage& img, int dx, int dy) const;

private:
    struct Channel {
        int shift = 0, bits = 0;
        unsigned long mask = 0;
        std::uint32_t To8(unsigned long raw) const;
        unsigned long From8(std::uint32_t v) const;
    };
    static Channel MakeChannel(unsigned long mask);
    bool IsDirect32(const XImage& img) const;  // 0x00RRGGBB words in host order: plain copies

    Channel r_, g_, b_;
    std::vector<std::uint32_t> colormap_;
    // The cell nearest to each colour asked for so far, and the last one (runs are common).
    mutable std::unordered_map<std::uint32_t, unsigned long> nearest_;
    mutable std::uint32_t lastRgb_ = 0xFFFFFFFF;
    mutable unsigned long lastCell_ = 0;
    mutable std::vector<std::uint32_t> table16_;  // ToRgb of every 16-bit value, made when first needed
};

}  // namespace plat
