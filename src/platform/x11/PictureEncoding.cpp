/*
 * Turns a 0x00RRGGBB PixelBuffer into the bytes of a PNG or BMP file in memory. EncodePng hands
 * the picture to libpng one row at a time, and libpng writes through AppendPng into the output
 * vector. EncodeBmp writes the file and info headers itself with PutLE, then the pixel rows bottom
 * row first, each padded to four bytes.
 */
#include "platform/x11/PictureEncoding.h"

#include <png.h>

#include <csetjmp>

namespace plat {

namespace {

// Appends the low `bytes` bytes of v, least significant first, as the BMP header fields need; e.g.
// v=0x0102 with bytes=2 gives 02 01.
void PutLE(std::vector<unsigned char>& out, std::uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<unsigned char>(v >> (8 * i)));
}

// libpng's write callback: the io pointer is the vector given to png_set_write_fn, so every piece
// libpng emits lands at its end.
void AppendPng(png_structp png, png_bytep data, png_size_t size) {
    auto* out = static_cast<std::vector<unsigned char>*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + size);
}

}  // namespace

std::vector<unsigned char> EncodePng(const PixelBuffer& picture) {
    std::vector<unsigned char> out;
    if (picture.Empty()) return out;
    // Room for the raw rows: a picture that does not compress then grows without copies, and
    // the pages that a smaller result never touches cost no memory.
    out.reserve(static_cast<std::size_t>(picture.width) * picture.height * 3 + picture.height + 65536);
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (!png) return out;
    png_infop info = png_create_info_struct(png);
    std::vector<unsigned char> row(static_cast<std::size_t>(picture.width) * 3);
    // libpng reports errors by longjmp back to this setjmp, so a failure in any later libpng call
    // frees the structs and returns an empty vector, which callers take as failure.
    if (!info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, info ? &info : nullptr);
        return {};
    }
    png_set_write_fn(png, &out, AppendPng, nullptr);
    png_set_IHDR(png, info, static_cast<png_uint_32>(picture.width), static_cast<png_uint_32>(picture.height), 8,
                 PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    // Screen pictures compress well already at a low level, and speed matters more here.
    png_set_compression_level(png, 3);
    png_write_info(png, info);
    // Each pixel is split into R, G, B bytes; e.g. 0x00FF8040 gives FF 80 40.
    for (std::int32_t y = 0; y < picture.height; ++y) {
        for (std::int32_t x = 0; x < picture.width; ++x) {
            const std::uint32_t p = picture.at(x, y);
            row[x * 3] = static_cast<unsigned char>(p >> 16);
            row[x * 3 + 1] = static_cast<unsigned char>(p >> 8);
            row[x * 3 + 2] = static_cast<unsigned char>(p);
        }
        png_write_row(png, row.data());
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return out;
}

std::vector<unsigned char> EncodeBmp(const PixelBuffer& picture, int bitsPerPixel) {
    const int bpp = bitsPerPixel == 16 || bitsPerPixel == 32 ? bitsPerPixel : 24;
    const std::uint32_t w = static_cast<std::uint32_t>(picture.width), h = static_cast<std::uint32_t>(picture.height);
    // Rows are padded to a multiple of four bytes: for w=5 at 24 bits, 15 bytes round up to 16.
    const std::uint32_t stride = (w * bpp / 8 + 3) & ~3u;
    // A 16-bit file carries three 4-byte colour masks after the 40-byte info header, which moves
    // the pixel data from offset 54 to 66.
    const std::uint32_t masks = bpp == 16 ? 12 : 0;
    const std::uint32_t offset = 14 + 40 + masks;
    std::vector<unsigned char> out;
    out.reserve(offset + stride * h);
    out.push_back('B');
    out.push_back('M');
    PutLE(out, offset + stride * h, 4);
    PutLE(out, 0, 4);
    PutLE(out, offset, 4);
    PutLE(out, 40, 4);
    PutLE(out, w, 4);
    PutLE(out, h, 4);  // positive height: rows bottom-up
    PutLE(out, 1, 2);
    PutLE(out, static_cast<std::uint32_t>(bpp), 2);
    PutLE(out, bpp == 16 ? 3 : 0, 4);  // BI_BITFIELDS for 5-6-5, else BI_RGB
    PutLE(out, stride * h, 4);
    PutLE(out, 3780, 4);  // 96 dpi
    PutLE(out, 3780, 4);
    PutLE(out, 0, 4);
    PutLE(out, 0, 4);
    if (bpp == 16) {
        PutLE(out, 0xF800, 4);
        PutLE(out, 0x07E0, 4);
        PutLE(out, 0x001F, 4);
    }
    // y runs from h-1 down to 0, so the bottom row is written first as the positive height
    // requires; the unsigned test stops after y=0 without wrapping.
    for (std::uint32_t y = h; y-- > 0;) {
        const std::size_t start = out.size();
        for (std::uint32_t x = 0; x < w; ++x) {
            const std::uint32_t p = picture.at(static_cast<std::int32_t>(x), static_cast<std::int32_t>(y));
            const std::uint32_t r = (p >> 16) & 0xFF, g = (p >> 8) & 0xFF, b = p & 0xFF;
            if (bpp == 16) {
                // 5-6-5 keeps the top bits of each channel: r=0xFF, g=0x80, b=0x40 gives
                // (31<<11)|(32<<5)|8 = 0xFC08.
                PutLE(out, ((r >> 3) << 11) | ((g >> 2) << 5) | (b >> 3), 2);
            } else {
                // The low three bytes of 0x00RRGGBB, least significant first, come out as B, G, R,
                // the byte order BMP pixels use.
                PutLE(out, p & 0xFFFFFF, 3);
                if (bpp == 32) out.push_back(0);
            }
        }
        // Pads the row with zeros up to the stride.
        out.resize(start + stride, 0);
    }
    return out;
}

}  // namespace plat
