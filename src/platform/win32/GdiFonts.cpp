/*
 * Implements FontEngine with GDI. Impl owns one memory DC for measuring, a cache of created fonts
 * keyed by face, height and style, and a DIB that is reused between calls. Select creates a font
 * on first use and selects it into the measuring DC, and Metrics and TextWidth measure through
 * that DC. DrawText copies the clipped part of the destination into the DIB, draws the text over
 * it with a transparent background, and copies the result back, so the glyphs land on the existing
 * pixels.
 */
#include "platform/win32/GdiFonts.h"
#include "platform/TextEngine.h"

#include <cstring>
#include <utility>

#include "platform/win32/DibSection.h"
#include "platform/win32/WideText.h"
#include "platform/win32/WinApi.h"

namespace plat {

namespace {

struct FontKey {
    std::string name;
    std::int32_t height;
    bool bold, italic, underline;
    // The defaulted comparison orders keys field by field, which is the ordering std::map needs.
    auto operator<=>(const FontKey&) const = default;
};

}  // namespace

struct GdiFonts::Impl {
    HDC dc = nullptr;
    std::map<FontKey, HFONT> fonts;
    // Text is drawn on a copy of the destination's pixels and copied back.
    DibSection surface;

    Impl() : dc(CreateCompatibleDC(nullptr)) {}
    ~Impl() {
        // The stock font goes in first so that no cached font is still selected when it is
        // deleted.
        SelectObject(dc, GetStockObject(SYSTEM_FONT));
        for (auto& [key, font] : fonts) DeleteObject(font);
        DeleteDC(dc);
    }

    bool Select(const FontSpec& spec) {
        if (!dc) return false;
        FontKey key{spec.name, spec.height, spec.bold, spec.italic, spec.underline};
        auto it = fonts.find(key);
        if (it == fonts.end()) {
            LOGFONTW lf{};
            lf.lfHeight = spec.height;
            lf.lfWeight = spec.bold ? FW_BOLD : FW_NORMAL;
            lf.lfItalic = spec.italic;
            lf.lfUnderline = spec.underline;
            lf.lfCharSet = DEFAULT_CHARSET;
            lf.lfQuality = DEFAULT_QUALITY;
            const std::wstring face = ToWide(spec.name);
            // At most LF_FACESIZE - 1 characters are copied into the zeroed struct, so even a
            // truncated name stays terminated.
            wcsncpy(lf.lfFaceName, face.c_str(), LF_FACESIZE - 1);
            HFONT font = CreateFontIndirectW(&lf);
            if (!font) return false;
            // Only fonts that were created are cached, so a spec that fails is tried again on each
            // call.
            it = fonts.emplace(key, font).first;
        }
        SelectObject(dc, it->second);
        return true;
    }
};

GdiFonts::GdiFonts() : impl_(std::make_unique<Impl>()) {}
GdiFonts::~GdiFonts() = default;

TextMetrics GdiFonts::Metrics(const FontSpec& font) {
    TEXTMETRICW tm{};
    if (!impl_->Select(font) || !GetTextMetricsW(impl_->dc, &tm)) return {};
    return {tm.tmAscent, tm.tmDescent};
}

std::int32_t GdiFonts::TextWidth(const FontSpec& font, std::string_view utf8) {
    const std::wstring text = ToWide(utf8);
    SIZE size{};
    if (text.empty() || !impl_->Select(font) ||
        !GetTextExtentPoint32W(impl_->dc, text.c_str(), static_cast<int>(text.size()), &size))
        return 0;
    return size.cx;
}

void GdiFonts::DrawText(PixelBuffer& dst, const TRect& clip, std::int32_t x, std::int32_t y, const FontSpec& font,
                        std::string_view utf8, std::uint32_t rgb) {
    // The clip is first cut to the buffer, so the row copies below never leave it.
    const TRect area = clip.Intersect({0, 0, dst.width, dst.height});
    const std::wstring text = ToWide(utf8);
    Impl& s = *impl_;
    if (area.IsEmpty() || text.empty() || !s.Select(font) || !s.surface.Reserve(area.Width(), area.Height())) return;
    HDC dc = s.surface.Dc();
    // The font that Select chose is selected in the measuring DC; the DIB's DC takes the same one.
    SelectObject(dc, GetCurrentObject(s.dc, OBJ_FONT));
    SetBkMode(dc, TRANSPARENT);
    SetTextAlign(dc, TA_TOP | TA_LEFT | TA_NOUPDATECP);
    SetTextColor(dc, PixelToColorRef(rgb));
    const std::size_t rowBytes = static_cast<std::size_t>(area.Width()) * 4;
    for (std::int32_t r = 0; r < area.Height(); ++r)
        std::memcpy(s.surface.Row(r), &dst.at(area.left, area.top + r), rowBytes);
    // The reserved DIB may be larger than the area, so this region keeps the drawing inside the
    // copied pixels.
    HRGN region = CreateRectRgn(0, 0, area.Width(), area.Height());
    SelectClipRgn(dc, region);
    DeleteObject(region);
    // Coordinates move into the DIB: text at x = 50 with the area starting at left 40 is drawn at
    // 10.
    ExtTextOutW(dc, x - area.left, y - area.top, 0, nullptr, text.c_str(), static_cast<UINT>(text.size()), nullptr);
    SelectObject(dc, GetStockObject(SYSTEM_FONT));
    // Makes sure GDI has finished drawing before the DIB's memory is read directly.
    GdiFlush();
    for (std::int32_t r = 0; r < area.Height(); ++r) {
        const std::uint32_t* from = s.surface.Row(r);
        std::uint32_t* to = &dst.at(area.left, area.top + r);
        // The mask puts each pixel back into the 0x00RRGGBB layout.
        for (std::int32_t c = 0; c < area.Width(); ++c) to[c] = from[c] & 0x00FFFFFF;
    }
}

std::unique_ptr<FontEngine> MakeTextEngine() { return std::make_unique<GdiFonts>(); }

}  // namespace plat
