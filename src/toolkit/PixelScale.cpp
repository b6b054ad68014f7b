#include "toolkit/PixelScale.h"

#include <cmath>

#include "toolkit/TControl.h"

namespace vcl {

namespace {

// A colour no painter uses: what is still this colour after painting was never drawn.
constexpr std::uint32_t kUntouched = 0x00FF00FE;

// The whole factor the scale m/d is taken as, or 0 when it is too far from one.
int WholeFactor(int m, int d) {
    const double s = static_cast<double>(m) / d;
    const double n = std::round(s);
    return n >= 1 && std::abs(s - n) <= 0.1 ? static_cast<int>(n) : 0;
}

}  // namespace

int PictureSize(int v, int m, int d) {
    const int n = WholeFactor(m, d);
    return n ? v * n : std::max(1, ScaleInt(v, m, d));
}

plat::PixelBuffer ScalePicture(const plat::PixelBuffer& src, int m, int d) {
    if (src.Empty()) return src;
    const int w = PictureSize(src.width, m, d), h = PictureSize(src.height, m, d);
    if (w == src.width && h == src.height) return src;
    plat::PixelBuffer out(w, h, 0);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            out.at(x, y) = src.at(static_cast<int>(static_cast<std::int64_t>(x) * src.width / w),
                                  static_cast<int>(static_cast<std::int64_t>(y) * src.height / h));
    return out;
}

void DrawScaledMark(TCanvas& canvas, int x, int y, int w, int h, int m, int d,
                    const std::function<void(TCanvas&)>& paint) {
    plat::PixelBuffer mark(w, h, kUntouched);
    {
        TCanvas scratch(&mark);
        paint(scratch);
    }
    const plat::PixelBuffer shown = ScalePicture(mark, m, d);
    for (int sy = 0; sy < shown.height; ++sy)
        for (int sx = 0; sx < shown.width; ++sx)
            if (const std::uint32_t px = shown.at(sx, sy) & 0x00FFFFFF; px != kUntouched)
                canvas.SetPixel(x + sx, y + sy, static_cast<TColor>(plat::PixelToColorRef(px)));
}

}  // namespace vcl
