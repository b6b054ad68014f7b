// Text on 32-bit pixel buffers through GDI: the face names the windows give are handed to the
// system as they are, so Windows' own font mapping (and its substitutes) picks the face.
#pragma once

#include <map>
#include <memory>

#include "platform/Platform.h"

namespace plat {

class GdiFonts : public FontEngine {
public:
    GdiFonts();
    ~GdiFonts() override;

    TextMetrics Metrics(const FontSpec& font) override;
    std::int32_t TextWidth(const FontSpec& font, std::string_view utf8) override;
    void DrawText(PixelBuffer& dst, const TRect& clip, std::int32_t x, std::int32_t y, const FontSpec& font,
                  std::string_view utf8, std::uint32_t rgb) override;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace plat
