// Writes the program's icon as a PNG of one of the sizes a desktop asks for, from the same
// drawing the windows use, so the installed icons never drift from the program's own.
//   tintorel-icon SIZE OUT.png    SIZE: 16, 32, 48, 64, 128 or 256
#include <cstdio>
#include <cstdlib>

#include "PngFile.h"
#include "ui/Glyphs.h"

namespace {

// Pixel art stays sharp only at whole multiples: 48 comes from the 16-pixel map, 32 is its own
// map, and from 64 up, where the map's pixels would show, the icon is drawn from its shapes.
plat::PixelBuffer Enlarged(const plat::PixelBuffer& picture, int factor) {
    plat::PixelBuffer out(picture.width * factor, picture.height * factor, 0);
    for (int y = 0; y < out.height; ++y)
        for (int x = 0; x < out.width; ++x) out.at(x, y) = picture.at(x / factor, y / factor);
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    const int size = argc == 3 ? std::atoi(argv[1]) : 0;
    const bool known = size == 16 || size == 32 || size == 48 || size == 64 || size == 128 || size == 256;
    if (!known) {
        std::fprintf(stderr, "usage: tintorel-icon 16|32|48|64|128|256 OUT.png\n");
        return 2;
    }
    const plat::PixelBuffer& map = size % 32 == 0 ? ui::AppIcon() : ui::AppIconSmall();
    const plat::PixelBuffer picture = size >= 64 ? ui::AppIconDrawn(size) : Enlarged(map, size / map.width);
    if (!tools::WritePng(argv[2], picture, true)) {
        std::fprintf(stderr, "tintorel-icon: cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
