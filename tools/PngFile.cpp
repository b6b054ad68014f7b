/*
 * Saves and loads PNG files through libpng for the tools. WritePng packs each 0x00RRGGBB or
 * 0xAARRGGBB pixel into an 8-bit RGB or RGBA row and writes the rows top to bottom. ReadPng uses
 * libpng's simplified reader to fill a PixelBuffer in one call, then clears the alpha byte of
 * every pixel.
 */
#include "PngFile.h"

#include <png.h>

#include <cstdio>
#include <vector>

namespace tools {

bool WritePng(const std::string& path, const plat::PixelBuffer& img, bool alpha) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // libpng jumps back here on any error after this point, so the write state is freed and the
    // file closed before returning false.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        std::fclose(f);
        return false;
    }
    png_init_io(png, f);
    const int channels = alpha ? 4 : 3;
    png_set_IHDR(png, info, img.width, img.height, 8, alpha ? PNG_COLOR_TYPE_RGBA : PNG_COLOR_TYPE_RGB,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    std::vector<png_byte> row(static_cast<std::size_t>(img.width) * channels);
    for (int y = 0; y < img.height; ++y) {
        for (int x = 0; x < img.width; ++x) {
            std::uint32_t px = img.at(x, y);
            png_byte* out = &row[static_cast<std::size_t>(x) * channels];
            // For example, px 0x80FF8000 gives the bytes FF, 80, 00, and with alpha a fourth byte
            // of 80.
            out[0] = (px >> 16) & 0xFF, out[1] = (px >> 8) & 0xFF, out[2] = px & 0xFF;
            if (alpha) out[3] = (px >> 24) & 0xFF;
        }
        png_write_row(png, row.data());
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return std::fclose(f) == 0;
}

bool ReadPng(const std::string& path, plat::PixelBuffer& out) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) return false;
    // BGRA puts the bytes B, G, R, A in memory, which read as a little-endian 32-bit word is
    // 0xAARRGGBB.
    image.format = PNG_FORMAT_BGRA;
    plat::PixelBuffer px(static_cast<int>(image.width), static_cast<int>(image.height), 0);
    // A row stride of 0 lets libpng take the rows as packed, one width of pixels apart.
    if (!png_image_finish_read(&image, nullptr, px.pixels.data(), 0, nullptr)) return false;
    for (auto& p : px.pixels) p &= 0x00FFFFFF;
    out = std::move(px);
    return true;
}

}  // namespace tools
