/*
 * Owns a top-down 32-bit DIB section selected into its own memory DC. Reserve only grows it, and
 * Release undoes everything in reverse order, leaving the object empty and reusable.
 */
#include "platform/win32/DibSection.h"

#include <algorithm>

namespace plat {

BITMAPINFO TopDownInfo(std::int32_t w, std::int32_t h) {
    BITMAPINFO bi{};
    bi.bmiHeader.biSize = sizeof bi.bmiHeader;
    bi.bmiHeader.biWidth = w;
    // A negative height makes the DIB top-down, so row 0 is the top and Row(y) starts at y *
    // width.
    bi.bmiHeader.biHeight = -h;
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 32;
    bi.bmiHeader.biCompression = BI_RGB;
    return bi;
}

DibSection::~DibSection() { Release(); }

void DibSection::Release() {
    if (dc_) {
        if (previous_) SelectObject(dc_, previous_);
        DeleteDC(dc_);
    }
    if (bitmap_) DeleteObject(bitmap_);
    dc_ = nullptr;
    bitmap_ = nullptr;
    previous_ = nullptr;
    bits_ = nullptr;
    width_ = height_ = 0;
}

bool DibSection::Reserve(std::int32_t w, std::int32_t h, DWORD* error) {
    if (bitmap_ && w <= width_ && h <= height_) return true;
    // Each side keeps the larger of the old and the asked size: holding 100x50 and asked for 80x70
    // gives 100x70.
    w = std::max(w, width_);
    h = std::max(h, height_);
    Release();
    dc_ = CreateCompatibleDC(nullptr);
    const BITMAPINFO bi = TopDownInfo(w, h);
    void* bits = nullptr;
    if (dc_) bitmap_ = CreateDIBSection(dc_, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (!bitmap_) {
        if (error) *error = GetLastError();
        Release();
        return false;
    }
    previous_ = SelectObject(dc_, bitmap_);
    bits_ = static_cast<std::uint32_t*>(bits);
    width_ = w;
    height_ = h;
    return true;
}

}  // namespace plat
