// A top-down 32-bit DIB section selected into a memory DC: its rows have exactly the layout of
// a PixelBuffer (0x00RRGGBB, no padding), so pixels move between the two by plain row copies.
#pragma once

#include <cstdint>
#include <string>

#include "platform/win32/WinApi.h"

namespace plat {

// The header of a top-down 32-bit DIB of w x h, rows of 0x00RRGGBB without padding.
BITMAPINFO TopDownInfo(std::int32_t w, std::int32_t h);

class DibSection {
public:
    DibSection() = default;
    ~DibSection();
    DibSection(const DibSection&) = delete;
    DibSection& operator=(const DibSection&) = delete;

    // Makes the section at least w x h (it never shrinks); false, with the error, on failure.
    bool Reserve(std::int32_t w, std::int32_t h, DWORD* error = nullptr);
    void Release();

    HDC Dc() const { return dc_; }
    std::int32_t Width() const { return width_; }
    std::int32_t Height() const { return height_; }
    std::uint32_t* Row(std::int32_t y) { return bits_ + static_cast<std::size_t>(y) * width_; }

private:
    HDC dc_ = nullptr;
    HBITMAP bitmap_ = nullptr;
    HGDIOBJ previous_ = nullptr;
    std::uint32_t* bits_ = nullptr;
    std::int32_t width_ = 0, height_ = 0;
};

}  // namespace plat
