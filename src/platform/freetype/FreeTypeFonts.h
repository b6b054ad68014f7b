// Text on 32-bit pixel buffers with FreeType, faces found through fontconfig. The program's
// face names map to installed faces: "MS Sans Serif" to a sans, "宋体" to a CJK face; every
// code point a face lacks falls back along fontconfig's list, so Chinese never shows as boxes.
#pragma once

#include <memory>

#include "platform/Platform.h"

namespace plat {

class FreeTypeFonts : public FontEngine {
public:
    FreeTypeFonts();
    ~FreeTypeFonts() override;

    TextMetrics Metrics(const FontSpec& font) override;
    std::int32_t TextWidth(const FontSpec& font, std::string_view utf8) override;
    void DrawText(PixelBuffer& dst, const TRect& clip, std::int32_t x, std::int32_t y, const FontSpec& font,
                  std::string_view utf8, std::uint32_t rgb) override;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace plat
