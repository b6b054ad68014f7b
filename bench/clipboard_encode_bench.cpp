// The clipboard's PNG encoder against its floor, libpng at level 1 without filters fed rows that
// are already RGB, on a desktop-like picture (flat windows, text-like marks, a gradient
// wallpaper, one photo-like area). Prints the medians of 5 and the ratios of the same run.
//   clipboard_encode_bench [WxH]            (default 3840x2160)
//   clipboard_encode_bench --write WxH FILE  writes the picture as a PNG, for bench scripts
#include <png.h>

#include <algorithm>
#include <chrono>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "platform/clipboard/PictureEncoding.h"

namespace {

using plat::PixelBuffer;

// Draws in layers over one buffer: a gradient, 24 windows with text, then a noise patch drawn last
// so it lies on top.
PixelBuffer DesktopLike(int w, int h) {
    PixelBuffer p(w, h);
    // Red runs from 40 to 119 down the picture and green from 60 to 119 across it, while blue
    // stays at 140; e.g. half way down a 2160-row picture red is 40 + 80*1080/2160 = 80.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            p.at(x, y) = (static_cast<std::uint32_t>(40 + 80 * y / h) << 16) |
                         (static_cast<std::uint32_t>(60 + 60 * x / w) << 8) | 140u;
    std::uint32_t seed = 7;
    // A fixed seed draws the same picture on every run; the shift by 8 keeps the value under 2^24,
    // so it is not negative before the modulo.
    auto rnd = [&seed](int n) { return static_cast<int>((seed = seed * 1664525u + 1013904223u) >> 8) % n; };
    for (int win = 0; win < 24; ++win) {
        // At 3840 wide a window is 640 to 1599 pixels wide, so w - ww stays positive for rnd.
        const int ww = w / 6 + rnd(w / 4), wh = h / 6 + rnd(h / 4);
        const int wx = rnd(w - ww), wy = rnd(h - wh);
        const std::uint32_t face = win % 3 == 0 ? 0x00F0F0F0u : win % 3 == 1 ? 0x00FFFFFFu : 0x00E8E8F0u;
        for (int y = wy; y < wy + wh; ++y)
            for (int x = wx; x < wx + ww; ++x) p.at(x, y) = y < wy + 28 ? 0x003060A0u : face;
        // Lines of text: dark glyph cells of random shapes.
        for (int line = wy + 40; line + 12 < wy + wh; line += 18) {
            // Glyph cells are 7 pixels apart, with 8 pixels of margin inside each side of the
            // window.
            for (int gx = wx + 8; gx + 7 < wx + ww - 8; gx += 7) {
                if (rnd(9) == 0) continue;
                const int shape = rnd(1 << 16);
                // Each of the 16 bits fills a 1x3 block of a 4x4 grid; columns 0 to 3 land at
                // offsets 0, 1, 3 and 4, so a glyph spans 5x12 pixels and stays inside its 7-pixel
                // cell and the 18-pixel line pitch.
                for (int k = 0; k < 16; ++k)
                    if (shape >> k & 1)
                        for (int dy = 0; dy < 3; ++dy)
                            p.at(gx + k % 4 + (k % 4 > 1), line + (k / 4) * 3 + dy) = 0x00202020u;
            }
        }
    }
    // An eighth of each side at (w/2, h/3), given a fresh 24-bit value per pixel, which compresses
    // poorly.
    const int pw = w / 8, ph = h / 8, px = w / 2, py = h / 3;
    for (int y = py; y < py + ph; ++y)
        for (int x = px; x < px + pw; ++x) p.at(x, y) = (seed = seed * 1664525u + 1013904223u) >> 8;
    return p;
}

// The write callback: appends each chunk libpng produces to the vector given to png_set_write_fn.
void Append(png_structp png, png_bytep data, png_size_t size) {
    auto* out = static_cast<std::vector<unsigned char>*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + size);
}

// The floor: the rows already in libpng's RGB layout, level 1, no filters.
std::vector<unsigned char> FloorPng(const std::vector<unsigned char>& rgb, int w, int h, int level, bool filters) {
    std::vector<unsigned char> out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // libpng reports an error by jumping back here, and the run stops instead of timing a broken
    // encode.
    if (setjmp(png_jmpbuf(png))) std::abort();
    png_set_write_fn(png, &out, Append, nullptr);
    png_set_IHDR(png, info, w, h, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    if (!filters) png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);
    png_set_compression_level(png, level);
    png_write_info(png, info);
    // Each row is w*3 bytes, so row y starts at y*w*3.
    for (int y = 0; y < h; ++y) png_write_row(png, &rgb[static_cast<std::size_t>(y) * w * 3]);
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return out;
}

// Five runs; the third of the sorted times is the median, and size is left holding the last run's
// output size.
double MedianMs(const std::function<std::size_t()>& run, std::size_t& size) {
    std::vector<double> ms;
    for (int i = 0; i < 5; ++i) {
        const auto start = std::chrono::steady_clock::now();
        size = run();
        ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    std::sort(ms.begin(), ms.end());
    return ms[2];
}

// Both numbers are needed and must be positive, so "1920x" or "0x10" fails.
bool ParseSize(const char* s, int& w, int& h) { return std::sscanf(s, "%dx%d", &w, &h) == 2 && w > 0 && h > 0; }

}  // namespace

int main(int argc, char** argv) {
    int w = 3840, h = 2160;
    // Writes with the program's own encoder; exit 2 for a bad size, 1 when the file cannot be
    // written.
    if (argc == 4 && std::string(argv[1]) == "--write") {
        if (!ParseSize(argv[2], w, h)) return 2;
        const auto file = plat::EncodePng(DesktopLike(w, h));
        FILE* f = std::fopen(argv[3], "wb");
        if (!f || std::fwrite(file.data(), 1, file.size(), f) != file.size() || std::fclose(f) != 0) return 1;
        return 0;
    }
    if (argc == 2 && !ParseSize(argv[1], w, h)) return 2;
    const PixelBuffer picture = DesktopLike(w, h);
    std::vector<unsigned char> rgb(static_cast<std::size_t>(w) * h * 3);
    // Pixels hold 0x00RRGGBB, so bits 16 to 23 become R, 8 to 15 G and 0 to 7 B, the order
    // libpng's RGB rows take.
    for (std::size_t i = 0; i < picture.pixels.size(); ++i) {
        rgb[i * 3] = static_cast<unsigned char>(picture.pixels[i] >> 16);
        rgb[i * 3 + 1] = static_cast<unsigned char>(picture.pixels[i] >> 8);
        rgb[i * 3 + 2] = static_cast<unsigned char>(picture.pixels[i]);
    }
    std::size_t floorSize = 0, oursSize = 0, adaptiveSize = 0;
    const double floorMs = MedianMs([&] { return FloorPng(rgb, w, h, 1, false).size(); }, floorSize);
    const double oursMs = MedianMs([&] { return plat::EncodePng(picture).size(); }, oursSize);
    // What the encoder did before: level 3 with libpng's adaptive filters.
    const double adaptiveMs = MedianMs([&] { return FloorPng(rgb, w, h, 3, true).size(); }, adaptiveSize);
    std::printf("PNG of a desktop-like %dx%d picture (median of 5)\n", w, h);
    std::printf("  floor, libpng level 1 without filters: %7.1f ms, %9zu bytes\n", floorMs, floorSize);
    std::printf("  clipboard encoder:                     %7.1f ms, %9zu bytes  time %.2fx, size %.3fx the floor\n",
                oursMs, oursSize, oursMs / floorMs, static_cast<double>(oursSize) / floorSize);
    std::printf("  level 3, adaptive filters (before):    %7.1f ms, %9zu bytes  time %.2fx, size %.3fx the floor\n",
                adaptiveMs, adaptiveSize, adaptiveMs / floorMs, static_cast<double>(adaptiveSize) / floorSize);
    return 0;
}
