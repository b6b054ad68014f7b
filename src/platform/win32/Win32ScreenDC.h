// The whole-screen device context (GetDC(nullptr)): single pixels through GetPixel, rectangles
// through BitBlt into a DIB section a band of rows at a time.
#pragma once

#include "platform/Platform.h"
#include "platform/win32/DibSection.h"

namespace plat {

class Win32ScreenDC : public ScreenDC {
public:
    // Takes over dc, from GetDC(nullptr); band is the desktop's shared DIB for the copies.
    Win32ScreenDC(HDC dc, DibSection& band);
    ~Win32ScreenDC() override;

    std::uint32_t GetPixel(std::int32_t x, std::int32_t y) override;
    void Read(const TRect& src, PixelBuffer& dst, std::int32_t dx, std::int32_t dy) override;

private:
    HDC dc_;
    DibSection& band_;
};

}  // namespace plat
