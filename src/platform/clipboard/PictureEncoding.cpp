#include "platform/clipboard/PictureEncoding.h"

#include <png.h>

#include <algorithm>
#include <bit>
#include <csetjmp>

#include "platform/bmp/BmpWriter.h"

namespace plat {

namespace {

void AppendPng(png_structp png, png_bytep data, png_size_t size) {
    auto* out = static_cast<std::vector<unsigned char>*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + size);
}

}  // namespace

std::vector<unsigned char> EncodePng(const PixelBuffer& picture, std::stop_token stop) {
    std::vector<unsigned char> out;
    if (picture.Empty()) return out;
    // Room for the raw rows: a picture that does not compress then grows without copies, and
    // the pages that a smaller result never touches cost no memory.
    out.reserve(static_cast<std::size_t>(picture.width) * picture.height * 3 + picture.height + 65536);
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (!png) return out;
    png_infop info = png_create_info_struct(png);
    if (!info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, info ? &info : nullptr);
        return {};
    }
    png_set_write_fn(png, &out, AppendPng, nullptr);
    png_set_IHDR(png, info, static_cast<png_uint_32>(picture.width), static_cast<png_uint_32>(picture.height), 8,
                 PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    // Screen pictures are flat areas, text and gradients: the Up filter alone turns all three
    // into runs, so the fastest level beats both no filter and the adaptive choice in time.
    png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_UP);
    png_set_compression_level(png, 1);
    png_write_info(png, info);
    // The pixels go in as they are: 0x00RRGGBB words, blue first in memory on a little-endian
    // machine, the filler byte dropped by libpng.
    png_set_filler(png, 0, std::endian::native == std::endian::little ? PNG_FILLER_AFTER : PNG_FILLER_BEFORE);
    if (std::endian::native == std::endian::little) png_set_bgr(png);
    for (std::int32_t y = 0; y < picture.height; ++y) {
        if (stop.stop_requested()) {
            png_destroy_write_struct(&png, &info);
            return {};
        }
        png_write_row(png,
                      reinterpret_cast<png_const_bytep>(&picture.pixels[static_cast<std::size_t>(y) * picture.width]));
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return out;
}

namespace {

struct PngSource {
    const std::vector<unsigned char>& file;
    std::size_t at = 0;
};

void ReadPng(png_structp png, png_bytep data, png_size_t size) {
    auto* src = static_cast<PngSource*>(png_get_io_ptr(png));
    if (size > src->file.size() - src->at) png_error(png, "short file");
    std::copy_n(src->file.data() + src->at, size, data);
    src->at += size;
}

}  // namespace

PixelBuffer DecodePng(const std::vector<unsigned char>& file) {
    if (file.size() < 8 || png_sig_cmp(file.data(), 0, 8) != 0) return {};
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (!png) return {};
    png_infop info = png_create_info_struct(png);
    PixelBuffer picture;
    if (!info || setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, info ? &info : nullptr, nullptr);
        return {};
    }
    PngSource src{file};
    png_set_read_fn(png, &src, ReadPng);
    png_read_info(png, info);
    // No picture the program could hold (as its bitmaps are bounded): a file that claims one
    // costs nothing.
    const png_uint_32 w = png_get_image_width(png, info), h = png_get_image_height(png, info);
    if (w > 32767 || h > 32767 || std::uint64_t(w) * h * 4 > (std::uint64_t(1) << 30)) {
        png_destroy_read_struct(&png, &info, nullptr);
        return {};
    }
    // Any PNG becomes 8-bit RGB plus a filler byte, which makes the 0x00RRGGBB words.
    png_set_expand(png);
    png_set_strip_16(png);
    png_set_strip_alpha(png);
    png_set_gray_to_rgb(png);
    png_set_filler(png, 0, std::endian::native == std::endian::little ? PNG_FILLER_AFTER : PNG_FILLER_BEFORE);
    if (std::endian::native == std::endian::little) png_set_bgr(png);
    png_read_update_info(png, info);
    picture = PixelBuffer(static_cast<std::int32_t>(png_get_image_width(png, info)),
                          static_cast<std::int32_t>(png_get_image_height(png, info)), 0);
    for (std::int32_t y = 0; y < picture.height; ++y)
        png_read_row(png, reinterpret_cast<png_bytep>(&picture.pixels[static_cast<std::size_t>(y) * picture.width]),
                     nullptr);
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    return picture;
}

std::vector<unsigned char> EncodeBmp(const PixelBuffer& picture, int bitsPerPixel,
                                     const std::vector<std::uint32_t>& palette) {
    return BmpFile(picture, bitsPerPixel, palette);
}

}  // namespace plat
