#include "platform/win32/Win32ScreenDC.h"

#include <algorithm>
#include <cstring>

namespace plat {

namespace {
// Large reads go through a band of this many rows, so a whole-screen copy needs no second
// full-size buffer.
const std::int32_t kBandRows = 128;
}  // namespace

Win32ScreenDC::Win32ScreenDC(HDC dc, DibSection& band) : dc_(dc), band_(band) {}

Win32ScreenDC::~Win32ScreenDC() { ReleaseDC(nullptr, dc_); }

std::uint32_t Win32ScreenDC::GetPixel(std::int32_t x, std::int32_t y) { return ::GetPixel(dc_, x, y); }

void Win32ScreenDC::Read(const TRect& src, PixelBuffer& dst, std::int32_t dx, std::int32_t dy) {
    // The part of src that lands inside dst.
    const TRect into = TRect{dx, dy, dx + src.Width(), dy + src.Height()}.Intersect({0, 0, dst.width, dst.height});
    if (into.IsEmpty()) return;
    const std::int32_t w = into.Width();
    const std::int32_t rows = std::min(into.Height(), kBandRows);
    if (!band_.Reserve(w, rows)) return;
    const std::int32_t sx = src.left + (into.left - dx);
    for (std::int32_t top = into.top; top < into.bottom; top += rows) {
        const std::int32_t n = std::min(rows, into.bottom - top);
        const std::int32_t sy = src.top + (top - dy);
        if (!BitBlt(band_.Dc(), 0, 0, w, n, dc_, sx, sy, SRCCOPY)) {
            // Nothing could be read: the part stays black, as outside every display.
            for (std::int32_t r = 0; r < n; ++r) std::memset(band_.Row(r), 0, static_cast<std::size_t>(w) * 4);
        }
        GdiFlush();
        for (std::int32_t r = 0; r < n; ++r) {
            const std::uint32_t* from = band_.Row(r);
            std::uint32_t* to = &dst.at(into.left, top + r);
            for (std::int32_t c = 0; c < w; ++c) to[c] = from[c] & 0x00FFFFFF;
        }
    }
}

}  // namespace plat
