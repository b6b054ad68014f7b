#include "platform/freetype/FreeTypeFonts.h"
#include "platform/TextEngine.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_SYNTHESIS_H
#include FT_TRUETYPE_TABLES_H

#include <cmath>
#include <iostream>
#include <map>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>

#include "platform/Utf8.h"

namespace plat {
namespace {

constexpr std::int32_t kDefaultHeight = -11;

// How the program's face names are found. SimSun's line box is exactly its em square, 220 of
// its 256 units above the baseline, and the program's 12-pixel labels are cut to fit it; our
// stand-in's own metrics are a third taller, so its lines are laid out as SimSun's. Every
// other face uses its own ascent and descent. The "Sharp" member of the WenQuanYi collection
// carries hand-tuned bitmaps from 12 to 16 pixels, which read far better than outlines at the
// About window's size; it is also where the main window's small Chinese text comes from.
struct FaceAlias {
    std::string_view name;
    const char* families[4];  // most wanted first
    const char* lang;         // nullptr: the locale's
    double emAscent;          // share of a one-em line box above the baseline; 0: the face's own metrics
};
constexpr FaceAlias kAliases[] = {
    {"MS Sans Serif", {"Liberation Sans", "DejaVu Sans", "WenQuanYi Zen Hei Sharp", "sans-serif"}, nullptr, 0},
    {"宋体", {"WenQuanYi Zen Hei Sharp", "WenQuanYi Zen Hei", "sans-serif"}, "zh-cn", 220.0 / 256},
    {"SimSun", {"WenQuanYi Zen Hei Sharp", "WenQuanYi Zen Hei", "sans-serif"}, "zh-cn", 220.0 / 256},
};

// Anti-aliased with the font's own hinting (vertical only in FreeType's TrueType engine),
// which keeps stems sharp at 11 pixels without the broken shapes of mono rendering.
constexpr FT_Int32 kLoadFlags = FT_LOAD_DEFAULT;
constexpr FT_Render_Mode kRenderMode = FT_RENDER_MODE_NORMAL;

// Synthetic slant for faces without an italic style: about 12 degrees, as fontconfig does.
constexpr FT_Matrix kShear = {0x10000, 0x03333, 0, 0x10000};

// An em at most a pixel short of one of the face's hand-tuned bitmap sizes takes those bitmaps,
// as the system's small fonts do: at 11 pixels outlines blur where the 12-pixel bitmaps do not.
FT_F26Dot6 BitmapSizeFor(FT_Face ft, FT_F26Dot6 em) {
    if (!FT_HAS_FIXED_SIZES(ft)) return em;
    std::optional<FT_F26Dot6> best;
    for (int i = 0; i < ft->num_fixed_sizes; ++i) {
        const FT_F26Dot6 ppem = ft->available_sizes[i].y_ppem;
        if (ppem >= em && ppem - em <= 64 && (!best || ppem < *best)) best = ppem;
    }
    return best.value_or(em);
}

std::uint32_t Blend(std::uint32_t dst, std::uint32_t rgb, unsigned alpha) {
    if (alpha == 255) return (dst & 0xFF000000) | rgb;
    std::uint32_t out = dst & 0xFF000000;
    for (int shift = 0; shift <= 16; shift += 8) {
        const int d = static_cast<int>((dst >> shift) & 0xFF);
        const int s = static_cast<int>((rgb >> shift) & 0xFF);
        out |= static_cast<std::uint32_t>(d + ((s - d) * static_cast<int>(alpha) + (s > d ? 127 : -127)) / 255)
               << shift;
    }
    return out;
}

}  // namespace

struct FreeTypeFonts::Impl {
    struct Face {
        FT_Face ft = nullptr;
        FT_F26Dot6 size = 0;  // the char size last set, 26.6 pixels
    };

    struct Fallback {
        std::string file;
        int index = 0;
        FcCharSet* charset = nullptr;  // one reference, released with the chain
        int face = -1;                 // into faces; -1 until first needed, -2 when it cannot be opened
    };

    struct Resolved {
        std::size_t fallback = 0;
        FT_UInt glyph = 0;
    };

    // The sorted fallback list of one face name and style, and what it found per code point.
    struct Chain {
        std::vector<Fallback> fonts;
        std::unordered_map<char32_t, Resolved> resolved;
        bool bold = false, italic = false;
        double emAscent = 0;
        // Line metrics of the first face, in font units.
        double unitsPerEm = 0, ascender = 0, descender = 0, underlinePos = 0, underlineThickness = 0;
        bool Usable() const { return unitsPerEm > 0; }
    };

    struct ChainKey {
        std::string name;
        bool bold, italic;
        auto operator<=>(const ChainKey&) const = default;
    };

    struct GlyphKey {
        int face;
        FT_F26Dot6 size;
        FT_UInt index;
        bool bold, italic;
        bool operator==(const GlyphKey&) const = default;
    };
    struct GlyphKeyHash {
        std::size_t operator()(const GlyphKey& k) const {
            std::uint64_t h = static_cast<std::uint64_t>(k.face);
            h = h * 0x9E3779B97F4A7C15ull + static_cast<std::uint64_t>(k.size);
            h = h * 0x9E3779B97F4A7C15ull + k.index;
            h = h * 0x9E3779B97F4A7C15ull + (k.bold ? 2u : 0u) + (k.italic ? 1u : 0u);
            return static_cast<std::size_t>(h ^ (h >> 29));
        }
    };

    // A rendered glyph: coverage 0..255, rows top-down, placed relative to the pen on the baseline.
    struct Glyph {
        int left = 0, top = 0, width = 0, height = 0, advance = 0;
        std::vector<std::uint8_t> coverage;
    };

    // One text run's size: the em in 26.6 pixels and the line box in whole pixels.
    struct Sizing {
        FT_F26Dot6 em = 0;
        TextMetrics metrics;
    };

    FT_Library library = nullptr;
    FcConfig* config = nullptr;
    std::vector<Face> faces;
    std::map<std::pair<std::string, int>, int> faceIds;
    std::map<ChainKey, Chain> chains;
    std::unordered_map<GlyphKey, Glyph, GlyphKeyHash> glyphs;
    bool toldNoFont = false;

    Impl() {
        if (FT_Init_FreeType(&library) != 0) library = nullptr;
        config = FcInitLoadConfigAndFonts();
    }

    ~Impl() {
        for (auto& [key, chain] : chains)
            for (Fallback& f : chain.fonts) FcCharSetDestroy(f.charset);
        for (Face& f : faces) FT_Done_Face(f.ft);
        if (library) FT_Done_FreeType(library);
        if (config) FcConfigDestroy(config);
    }

    int OpenFace(Fallback& f) {
        if (f.face != -1) return f.face;
        const auto key = std::make_pair(f.file, f.index);
        if (const auto it = faceIds.find(key); it != faceIds.end()) return f.face = it->second;
        FT_Face ft = nullptr;
        if (!library || FT_New_Face(library, f.file.c_str(), f.index, &ft) != 0) return f.face = -2;
        if (!FT_IS_SCALABLE(ft)) {
            FT_Done_Face(ft);
            return f.face = -2;
        }
        faces.push_back({ft, 0});
        const int id = static_cast<int>(faces.size()) - 1;
        faceIds.emplace(key, id);
        return f.face = id;
    }

    Chain& ChainFor(const FontSpec& font) {
        ChainKey key{font.name, font.bold, font.italic};
        if (const auto it = chains.find(key); it != chains.end()) return it->second;
        Chain& chain = chains[std::move(key)];
        chain.bold = font.bold;
        chain.italic = font.italic;
        if (config) BuildChain(chain, font.name);
        if (chain.fonts.empty() && !toldNoFont) {
            // Every label stays blank then; the user should learn why, once.
            std::cerr << "tintorel: no usable font was found (fontconfig lists none); text cannot be shown\n";
            toldNoFont = true;
        }
        return chain;
    }

    void BuildChain(Chain& chain, const std::string& name) {
        FcPattern* pattern = FcPatternCreate();
        const FaceAlias* alias = nullptr;
        for (const FaceAlias& a : kAliases)
            if (a.name == name) alias = &a;
        if (alias) {
            for (const char* family : alias->families)
                if (family) FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family));
            if (alias->lang) FcPatternAddString(pattern, FC_LANG, reinterpret_cast<const FcChar8*>(alias->lang));
            chain.emAscent = alias->emAscent;
        } else {
            FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(name.c_str()));
        }
        FcPatternAddInteger(pattern, FC_WEIGHT, chain.bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
        FcPatternAddInteger(pattern, FC_SLANT, chain.italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
        FcConfigSubstitute(config, pattern, FcMatchPattern);
        FcDefaultSubstitute(pattern);
        FcResult result = FcResultMatch;
        FcFontSet* set = FcFontSort(config, pattern, FcTrue, nullptr, &result);
        FcPatternDestroy(pattern);
        if (!set) return;
        for (int i = 0; i < set->nfont; ++i) {
            FcChar8* file = nullptr;
            FcCharSet* charset = nullptr;
            int index = 0;
            if (FcPatternGetString(set->fonts[i], FC_FILE, 0, &file) != FcResultMatch ||
                FcPatternGetCharSet(set->fonts[i], FC_CHARSET, 0, &charset) != FcResultMatch)
                continue;
            FcPatternGetInteger(set->fonts[i], FC_INDEX, 0, &index);
            chain.fonts.push_back({reinterpret_cast<const char*>(file), index, FcCharSetCopy(charset)});
        }
        FcFontSetDestroy(set);

        // The first face that opens sets the line metrics; the ones before it are useless.
        while (!chain.fonts.empty() && OpenFace(chain.fonts.front()) < 0) {
            FcCharSetDestroy(chain.fonts.front().charset);
            chain.fonts.erase(chain.fonts.begin());
        }
        if (chain.fonts.empty()) return;
        FT_Face ft = faces[chain.fonts.front().face].ft;
        chain.unitsPerEm = ft->units_per_EM;
        chain.ascender = ft->ascender;
        chain.descender = -ft->descender;
        // Windows lays lines out by the OS/2 "win" metrics; the program's layouts assume them.
        const auto* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(ft, FT_SFNT_OS2));
        if (chain.emAscent > 0) {
            chain.ascender = chain.unitsPerEm * chain.emAscent;
            chain.descender = chain.unitsPerEm - chain.ascender;
        } else if (os2 && os2->version != 0xFFFF && os2->usWinAscent + os2->usWinDescent > 0) {
            chain.ascender = os2->usWinAscent;
            chain.descender = os2->usWinDescent;
        }
        if (chain.ascender + chain.descender <= 0) chain.unitsPerEm = 0;
        chain.underlinePos = -ft->underline_position;
        chain.underlineThickness = ft->underline_thickness;
    }

    static Sizing SizingFor(const Chain& chain, std::int32_t height) {
        Sizing s;
        if (!chain.Usable()) return s;
        if (height == 0) height = kDefaultHeight;
        const double cellUnits = chain.ascender + chain.descender;
        // A positive height is the line box, a negative one the em.
        const double em = height > 0 ? height * chain.unitsPerEm / cellUnits : -static_cast<double>(height);
        const double scale = em / chain.unitsPerEm;
        if (height > 0 || chain.emAscent > 0) {
            // The line box is a whole number of pixels already; only its split is rounded.
            const auto cell = static_cast<std::int32_t>(std::lround(cellUnits * scale));
            s.metrics.ascent = static_cast<std::int32_t>(std::lround(chain.ascender * scale));
            s.metrics.descent = cell - s.metrics.ascent;
        } else {
            // A hair below a whole pixel still counts as that pixel.
            s.metrics.ascent = static_cast<std::int32_t>(std::ceil(chain.ascender * scale - 0.01));
            s.metrics.descent = static_cast<std::int32_t>(std::ceil(chain.descender * scale - 0.01));
        }
        s.em = static_cast<FT_F26Dot6>(std::lround(em * 64));
        return s;
    }

    // The fallback face that has cp and its glyph; without one, the first face's missing-glyph box.
    Resolved Resolve(Chain& chain, char32_t cp) {
        if (const auto it = chain.resolved.find(cp); it != chain.resolved.end()) return it->second;
        Resolved r;
        for (std::size_t i = 0; i < chain.fonts.size(); ++i) {
            Fallback& f = chain.fonts[i];
            if (!FcCharSetHasChar(f.charset, cp) || OpenFace(f) < 0) continue;
            const FT_UInt glyph = FT_Get_Char_Index(faces[f.face].ft, cp);
            if (glyph == 0) continue;
            r = {i, glyph};
            break;
        }
        chain.resolved.emplace(cp, r);
        return r;
    }

    const Glyph& Render(int faceId, FT_F26Dot6 em, FT_UInt index, bool wantBold, bool wantItalic) {
        Face& face = faces[faceId];
        if (!wantItalic) em = BitmapSizeFor(face.ft, em);  // embedded bitmaps cannot be slanted
        const bool bold = wantBold && !(face.ft->style_flags & FT_STYLE_FLAG_BOLD);
        const bool italic = wantItalic && !(face.ft->style_flags & FT_STYLE_FLAG_ITALIC);
        const GlyphKey key{faceId, em, index, bold, italic};
        if (const auto it = glyphs.find(key); it != glyphs.end()) return it->second;
        Glyph& g = glyphs[key];

        if (face.size != em) {
            if (FT_Set_Char_Size(face.ft, 0, em, 72, 72) != 0) return g;
            face.size = em;
        }
        FT_Set_Transform(face.ft, italic ? const_cast<FT_Matrix*>(&kShear) : nullptr, nullptr);
        // Embedded bitmaps cannot be slanted.
        const FT_Int32 flags = kLoadFlags | (italic ? FT_LOAD_NO_BITMAP : 0);
        const FT_Error loadError = FT_Load_Glyph(face.ft, index, flags);
        FT_Set_Transform(face.ft, nullptr, nullptr);
        if (loadError != 0) return g;
        FT_GlyphSlot slot = face.ft->glyph;
        if (bold) FT_GlyphSlot_Embolden(slot);
        if (slot->format != FT_GLYPH_FORMAT_BITMAP && FT_Render_Glyph(slot, kRenderMode) != 0) return g;

        const FT_Bitmap& bm = slot->bitmap;
        g.advance = static_cast<int>((slot->advance.x + 32) >> 6);
        if (bm.pixel_mode != FT_PIXEL_MODE_GRAY && bm.pixel_mode != FT_PIXEL_MODE_MONO) return g;
        g.left = slot->bitmap_left;
        g.top = slot->bitmap_top;
        g.width = static_cast<int>(bm.width);
        g.height = static_cast<int>(bm.rows);
        g.coverage.resize(static_cast<std::size_t>(g.width) * g.height);
        for (int row = 0; row < g.height; ++row) {
            const unsigned char* src = bm.pitch >= 0
                                           ? bm.buffer + static_cast<std::ptrdiff_t>(row) * bm.pitch
                                           : bm.buffer + static_cast<std::ptrdiff_t>(g.height - 1 - row) * -bm.pitch;
            std::uint8_t* out = &g.coverage[static_cast<std::size_t>(row) * g.width];
            for (int col = 0; col < g.width; ++col) {
                if (bm.pixel_mode == FT_PIXEL_MODE_MONO)
                    out[col] = (src[col >> 3] & (0x80 >> (col & 7))) ? 255 : 0;
                else
                    out[col] =
                        bm.num_grays == 256 ? src[col] : static_cast<std::uint8_t>(src[col] * 255 / (bm.num_grays - 1));
            }
        }
        return g;
    }

    // Calls draw(glyph, penX) for each glyph of the text, pen starting at 0; returns the advance.
    template <class Draw>
    std::int32_t Layout(Chain& chain, FT_F26Dot6 em, std::string_view utf8, Draw&& draw) {
        std::int32_t pen = 0;
        for (std::size_t i = 0; i < utf8.size();) {
            const Resolved r = Resolve(chain, NextCodePoint(utf8, i));
            const int faceId = chain.fonts[r.fallback].face;
            if (faceId < 0) continue;
            const Glyph& g = Render(faceId, em, r.glyph, chain.bold, chain.italic);
            draw(g, pen);
            pen += g.advance;
        }
        return pen;
    }
};

FreeTypeFonts::FreeTypeFonts() : impl_(std::make_unique<Impl>()) {}
FreeTypeFonts::~FreeTypeFonts() = default;

TextMetrics FreeTypeFonts::Metrics(const FontSpec& font) {
    return Impl::SizingFor(impl_->ChainFor(font), font.height).metrics;
}

std::int32_t FreeTypeFonts::TextWidth(const FontSpec& font, std::string_view utf8) {
    Impl::Chain& chain = impl_->ChainFor(font);
    const Impl::Sizing sizing = Impl::SizingFor(chain, font.height);
    if (sizing.em <= 0) return 0;
    return impl_->Layout(chain, sizing.em, utf8, [](const Impl::Glyph&, std::int32_t) {});
}

void FreeTypeFonts::DrawText(PixelBuffer& dst, const TRect& clip, std::int32_t x, std::int32_t y, const FontSpec& font,
                             std::string_view utf8, std::uint32_t rgb) {
    const TRect area = clip.Intersect({0, 0, dst.width, dst.height});
    if (area.IsEmpty() || utf8.empty()) return;
    Impl::Chain& chain = impl_->ChainFor(font);
    const Impl::Sizing sizing = Impl::SizingFor(chain, font.height);
    if (sizing.em <= 0) return;
    rgb &= 0x00FFFFFF;
    const std::int32_t baseline = y + sizing.metrics.ascent;

    const std::int32_t width = impl_->Layout(chain, sizing.em, utf8, [&](const Impl::Glyph& g, std::int32_t pen) {
        const std::int32_t gx = x + pen + g.left, gy = baseline - g.top;
        const std::int32_t x0 = std::max(area.left, gx), x1 = std::min(area.right, gx + g.width);
        const std::int32_t y0 = std::max(area.top, gy), y1 = std::min(area.bottom, gy + g.height);
        for (std::int32_t py = y0; py < y1; ++py) {
            const std::uint8_t* row = &g.coverage[static_cast<std::size_t>(py - gy) * g.width];
            for (std::int32_t px = x0; px < x1; ++px)
                if (const std::uint8_t a = row[px - gx]) dst.at(px, py) = Blend(dst.at(px, py), rgb, a);
        }
    });

    if (font.underline) {
        const double scale = sizing.em / 64.0 / chain.unitsPerEm;
        const std::int32_t thickness = std::max<std::int32_t>(1, std::lround(chain.underlineThickness * scale));
        // At least one row below the baseline, and inside the line box.
        std::int32_t top = baseline + std::max<std::int32_t>(1, std::lround(chain.underlinePos * scale));
        top = std::min(top, y + sizing.metrics.Height() - thickness);
        const TRect line = TRect{x, top, x + width, top + thickness}.Intersect(area);
        for (std::int32_t py = line.top; py < line.bottom; ++py)
            for (std::int32_t px = line.left; px < line.right; ++px)
                dst.at(px, py) = (dst.at(px, py) & 0xFF000000) | rgb;
    }
}

std::unique_ptr<FontEngine> MakeTextEngine() { return std::make_unique<FreeTypeFonts>(); }

}  // namespace plat
