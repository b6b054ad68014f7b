// Writes the program's icon (32x32 and 16x16, 32-bit with alpha) as a Windows .ico file, the
// one the Windows build links in: tintorel-ico src/platform/win32/tintorel.ico
#include <cstdint>
#include <cstdio>
#include <vector>

#include "ui/Glyphs.h"

namespace {

// Writes the low byte first, as the .ico format is little-endian.
void Put16(std::vector<std::uint8_t>& out, std::uint32_t v) {
    out.push_back(v & 0xFF);
    out.push_back((v >> 8) & 0xFF);
}
void Put32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    Put16(out, v & 0xFFFF);
    Put16(out, v >> 16);
}

// One image: a BITMAPINFOHEADER of twice the height, the pixels bottom-up, then the AND mask.
std::vector<std::uint8_t> Image(const plat::PixelBuffer& icon) {
    std::vector<std::uint8_t> out;
    // Each mask row holds one bit per pixel, padded to 4 bytes: 32 pixels give 4 bytes, and 16
    // pixels also give 4.
    const std::uint32_t maskRow = ((icon.width + 31) / 32) * 4;
    Put32(out, 40);
    Put32(out, icon.width);
    // The height covers the colour image and the AND mask stacked together, so 32 becomes 64.
    Put32(out, icon.height * 2);
    Put16(out, 1);
    Put16(out, 32);
    // Compression 0 means the pixels are stored uncompressed.
    Put32(out, 0);
    // For 32x32 this is 4096 bytes of pixels plus 4 × 32 mask bytes, 4224 in all.
    Put32(out, icon.width * icon.height * 4 + maskRow * icon.height);
    // Fills the horizontal and vertical resolution and the used and important colour counts with
    // zero.
    for (int i = 0; i < 4; ++i) Put32(out, 0);
    // Rows run bottom-up, and each 0xAARRGGBB pixel is written as the bytes B, G, R, A.
    for (int y = icon.height - 1; y >= 0; --y)
        for (int x = 0; x < icon.width; ++x) Put32(out, icon.at(x, y));
    for (int y = icon.height - 1; y >= 0; --y) {
        std::vector<std::uint8_t> row(maskRow, 0);
        for (int x = 0; x < icon.width; ++x)
            if ((icon.at(x, y) >> 24) == 0) row[x / 8] |= 0x80 >> (x % 8);
        out.insert(out.end(), row.begin(), row.end());
    }
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: tintorel-icon FILE.ico\n");
        return 2;
    }
    const plat::PixelBuffer* icons[] = {&ui::AppIcon(), &ui::AppIconSmall()};
    std::vector<std::vector<std::uint8_t>> images;
    for (const auto* icon : icons) images.push_back(Image(*icon));
    std::vector<std::uint8_t> file;
    // This is the icon directory header: a reserved 0, type 1 for an icon, then the image count.
    Put16(file, 0);
    Put16(file, 1);
    Put16(file, static_cast<std::uint32_t>(images.size()));
    // The images start after the 6-byte header and one 16-byte entry per image, so with two images
    // the first one is at offset 38.
    std::uint32_t offset = 6 + 16 * static_cast<std::uint32_t>(images.size());
    for (std::size_t i = 0; i < images.size(); ++i) {
        // Width and height are each stored in one byte; the sizes written here are 32 and 16.
        file.push_back(static_cast<std::uint8_t>(icons[i]->width));
        file.push_back(static_cast<std::uint8_t>(icons[i]->height));
        // A colour count of 0 means no palette, followed by a reserved byte.
        file.push_back(0);
        file.push_back(0);
        Put16(file, 1);
        Put16(file, 32);
        Put32(file, static_cast<std::uint32_t>(images[i].size()));
        Put32(file, offset);
        offset += static_cast<std::uint32_t>(images[i].size());
    }
    for (const auto& image : images) file.insert(file.end(), image.begin(), image.end());
    std::FILE* f = std::fopen(argv[1], "wb");
    // A short write or a failed close is reported the same way as a failed open.
    if (!f || std::fwrite(file.data(), 1, file.size(), f) != file.size() || std::fclose(f) != 0) {
        std::perror(argv[1]);
        return 1;
    }
    return 0;
}
