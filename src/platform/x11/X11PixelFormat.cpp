/*
 * Converts pixels between XImage layouts and 0x00RRGGBB. Raw values are read and written byte by
 * byte at the image's bits per pixel and byte order, falling back to XGetPixel and XPutPixel for
 * other depths. True-colour values go through one Channel per mask, which scales each field to or
 * from 8 bits. Palette values go through the colormap, with nearest-cell searches cached.
 * ImageToRgb and RgbToImage choose per call between a plain word copy, a 16-bit look-up table for
 * large blocks, and the pixel-by-pixel path.
 */
#include "platform/x11/X11PixelFormat.h"

#include <X11/Xutil.h>

#include <bit>
#include <cstring>

namespace plat {

namespace {

bool HostIsLsbFirst() { return std::endian::native == std::endian::little; }

// Assembles the pixel at (x, y) from its bytes in the image's byte order; the top byte of a 32-bit
// value is widened before its 24-bit shift.
unsigned long ReadRaw(const XImage& img, int x, int y) {
    const auto* p = reinterpret_cast<const unsigned char*>(img.data) + static_cast<long>(y) * img.bytes_per_line;
    const bool lsb = img.byte_order == LSBFirst;
    switch (img.bits_per_pixel) {
        case 32:
            p += x * 4;
            return lsb ? (p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<unsigned long>(p[3]) << 24))
                       : (p[3] | (p[2] << 8) | (p[1] << 16) | (static_cast<unsigned long>(p[0]) << 24));
        case 24: p += x * 3; return lsb ? (p[0] | (p[1] << 8) | (p[2] << 16)) : (p[2] | (p[1] << 8) | (p[0] << 16));
        case 16: p += x * 2; return lsb ? (p[0] | (p[1] << 8)) : (p[1] | (p[0] << 8));
        case 8: return p[x];
        default: return XGetPixel(const_cast<XImage*>(&img), x, y);
    }
}

void WriteRaw(XImage& img, int x, int y, unsigned long v) {
    auto* p = reinterpret_cast<unsigned char*>(img.data) + static_cast<long>(y) * img.bytes_per_line;
    const bool lsb = img.byte_order == LSBFirst;
    auto put = [&](int bytes) {
        // Writes byte i of v, least significant first, to offset i, or to the mirrored offset for
        // MSBFirst: 0x112233 at 24 bits lands as 33 22 11 or as 11 22 33.
        for (int i = 0; i < bytes; ++i) p[lsb ? i : bytes - 1 - i] = static_cast<unsigned char>(v >> (8 * i));
    };
    switch (img.bits_per_pixel) {
        case 32:
            p += x * 4;
            put(4);
            break;
        case 24:
            p += x * 3;
            put(3);
            break;
        case 16:
            p += x * 2;
            put(2);
            break;
        case 8: p[x] = static_cast<unsigned char>(v); break;
        default: XPutPixel(&img, x, y, v); break;
    }
}

}  // namespace

X11PixelFormat::Channel X11PixelFormat::MakeChannel(unsigned long mask) {
    Channel c;
    c.mask = mask;
    if (mask) {
        // shift is the lowest set bit and bits the field's width, so 0xF800 gives shift 11 and
        // bits 5.
        c.shift = std::countr_zero(mask);
        c.bits = std::popcount(mask);
    }
    return c;
}

std::uint32_t X11PixelFormat::Channel::To8(unsigned long raw) const {
    if (bits == 0) return 0;
    const unsigned long v = (raw & mask) >> shift;
    // Wider fields keep their top 8 bits; narrower ones are scaled to 0..255 with rounding, so a
    // 5-bit 16 gives (16*255+15)/31 = 132.
    if (bits >= 8) return static_cast<std::uint32_t>(v >> (bits - 8));
    const unsigned long max = (1ul << bits) - 1;
    return static_cast<std::uint32_t>((v * 255 + max / 2) / max);
}

unsigned long X11PixelFormat::Channel::From8(std::uint32_t v) const {
    if (bits == 0) return 0;
    unsigned long scaled;
    if (bits >= 8) {
        scaled = static_cast<unsigned long>(v) << (bits - 8);
    } else {
        const unsigned long max = (1ul << bits) - 1;
        // Rounded back into the field: 132 at 5 bits gives (132*31+127)/255 = 16, and 255 gives
        // 31.
        scaled = (v * max + 127) / 255;
    }
    return (scaled << shift) & mask;
}

X11PixelFormat::X11PixelFormat(unsigned long redMask, unsigned long greenMask, unsigned long blueMask)
    : r_(MakeChannel(redMask)), g_(MakeChannel(greenMask)), b_(MakeChannel(blueMask)) {}

X11PixelFormat::X11PixelFormat(std::vector<std::uint32_t> colormap) : colormap_(std::move(colormap)) {}

std::uint32_t X11PixelFormat::ToRgb(unsigned long raw) const {
    // A value past the colormap's end reads as black.
    if (IsPalette()) return raw < colormap_.size() ? colormap_[raw] : 0;
    return (r_.To8(raw) << 16) | (g_.To8(raw) << 8) | b_.To8(raw);
}

unsigned long X11PixelFormat::FromRgb(std::uint32_t rgb) const {
    if (!IsPalette()) return r_.From8((rgb >> 16) & 0xFF) | g_.From8((rgb >> 8) & 0xFF) | b_.From8(rgb & 0xFF);
    // A run of the same colour skips the map look-up.
    if (rgb == lastRgb_) return lastCell_;
    auto [it, fresh] = nearest_.try_emplace(rgb, 0);
    if (fresh) {
        // The nearest cell by squared distance, the first of equals.
        long best = -1;
        for (std::size_t i = 0; i < colormap_.size(); ++i) {
            long d = 0;
            for (int shift = 0; shift < 24; shift += 8) {
                const long c =
                    static_cast<long>((rgb >> shift) & 0xFF) - static_cast<long>((colormap_[i] >> shift) & 0xFF);
                d += c * c;
            }
            if (best < 0 || d < best) {
                best = d;
                it->second = i;
            }
        }
    }
    lastRgb_ = rgb;
    return lastCell_ = it->second;
}

bool X11PixelFormat::IsDirect32(const XImage& img) const {
    // Only a 32-bit, host-order image with 8-bit red, green and blue fields at bits 16, 8 and 0
    // lets rows move as whole words.
    return !IsPalette() && img.bits_per_pixel == 32 && (img.byte_order == LSBFirst) == HostIsLsbFirst() &&
           r_.mask == 0xFF0000 && g_.mask == 0xFF00 && b_.mask == 0xFF;
}

void X11PixelFormat::ImageToRgb(const XImage& img, int sx, int sy, int w, int h, PixelBuffer& dst, int dx,
                                int dy) const {
    const bool direct = IsDirect32(img);
    for (int y = 0; y < h; ++y) {
        std::uint32_t* out = &dst.at(dx, dy + y);
        if (direct) {
            // One pass that the compiler vectorises: a copy and then a masking pass cost more.
            const char* row = img.data + static_cast<long>(sy + y) * img.bytes_per_line + sx * 4;
            for (int x = 0; x < w; ++x) {
                std::uint32_t v;
                std::memcpy(&v, row + 4 * x, 4);
                // The fourth byte is cleared, since the image may hold anything there.
                out[x] = v & 0x00FFFFFF;
            }
        } else if (img.bits_per_pixel == 16 && static_cast<long>(w) * h >= 1 << 16) {
            // A large block: every 16-bit value converted once, then one look-up a pixel.
            if (table16_.empty()) {
                // Built once and kept for every later call on this format; a 256 x 256 block is
                // the smallest that takes this path.
                table16_.resize(1 << 16);
                for (unsigned long v = 0; v < table16_.size(); ++v) table16_[v] = ToRgb(v);
            }
            for (int x = 0; x < w; ++x) out[x] = table16_[ReadRaw(img, sx + x, sy + y)];
        } else {
            for (int x = 0; x < w; ++x) out[x] = ToRgb(ReadRaw(img, sx + x, sy + y));
        }
    }
}

void X11PixelFormat::RgbToImage(const PixelBuffer& src, int sx, int sy, int w, int h, XImage& img, int dx,
                                int dy) const {
    const bool direct = IsDirect32(img);
    for (int y = 0; y < h; ++y) {
        const std::uint32_t* in = src.pixels.data() + static_cast<std::size_t>(sy + y) * src.width + sx;
        if (direct) {
            char* row = img.data + static_cast<long>(dy + y) * img.bytes_per_line + dx * 4;
            // Whole rows are copied as they are, fourth byte included.
            std::memcpy(row, in, static_cast<std::size_t>(w) * 4);
        } else {
            for (int x = 0; x < w; ++x) WriteRaw(img, dx + x, dy + y, FromRgb(in[x]));
        }
    }
}

}  // namespace plat
