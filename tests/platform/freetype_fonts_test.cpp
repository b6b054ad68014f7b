#include "platform/freetype/FreeTypeFonts.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>

#include "support/TestFiles.h"

namespace {

using plat::FontSpec;
using plat::FreeTypeFonts;
using plat::PixelBuffer;
using plat::TRect;

constexpr std::uint32_t kWhite = 0x00FFFFFF;

FontSpec Font(const char* name, std::int32_t height) {
    FontSpec f;
    f.name = name;
    f.height = height;
    return f;
}

// The engine is slow to make (it loads the font configuration), so the tests share one.
FreeTypeFonts& Fonts() {
    static FreeTypeFonts fonts;
    return fonts;
}

PixelBuffer Draw(FreeTypeFonts& fonts, const FontSpec& font, std::string_view text, std::int32_t w = 200,
                 std::int32_t h = 40, std::uint32_t rgb = 0) {
    PixelBuffer b(w, h, kWhite);
    fonts.DrawText(b, {0, 0, w, h}, 4, 4, font, text, rgb);
    return b;
}

int Ink(const PixelBuffer& b, std::uint32_t background = kWhite) {
    int n = 0;
    for (std::uint32_t p : b.pixels) n += p != background;
    return n;
}

// The smallest rectangle holding every pixel that is not the background; empty when none.
TRect InkBounds(const PixelBuffer& b, std::uint32_t background = kWhite) {
    TRect r;
    for (std::int32_t y = 0; y < b.height; ++y)
        for (std::int32_t x = 0; x < b.width; ++x)
            if (b.at(x, y) != background) r = r.Union({x, y, x + 1, y + 1});
    return r;
}

TEST(FreeTypeFonts, LatinWidthGrowsWithTextAndSize) {
    const char* texts[] = {"i", "ii", "iiW", "iiW 255", "iiW 255,255,255"};
    for (std::int32_t height : {-11, -12, -16, -24}) {
        std::int32_t previous = 0;
        for (const char* text : texts) {
            const std::int32_t w = Fonts().TextWidth(Font("MS Sans Serif", height), text);
            EXPECT_GT(w, previous) << text << " at " << height;
            previous = w;
        }
    }
    std::int32_t previous = 0;
    for (std::int32_t height : {-8, -11, -16, -24, -40}) {
        const std::int32_t w = Fonts().TextWidth(Font("MS Sans Serif", height), "Tintorel");
        EXPECT_GT(w, previous) << height;
        previous = w;
    }
}

TEST(FreeTypeFonts, MetricsArePlausibleAndHoldTheInk) {
    struct Case {
        const char* face;
        std::int32_t height;
        const char* text;
    };
    // The Chinese face's Latin descenders reach below its one-em line box above 12 pixels,
    // as they do in the face it stands in for.
    const Case cases[] = {
        {"MS Sans Serif", -11, "Hgjy|(最上层确定"},
        {"MS Sans Serif", -12, "Hgjy|(最上层确定"},
        {"MS Sans Serif", -16, "Hgjy|(最上层确定"},
        {"MS Sans Serif", -24, "Hgjy|(最上层确定"},
        {"宋体", -12, "Hgjy|(最上层确定"},
        {"宋体", -14, "H最上层确定"},
        {"宋体", -16, "H最上层确定"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.face) + " " + std::to_string(c.height));
        const plat::TextMetrics m = Fonts().Metrics(Font(c.face, c.height));
        EXPECT_GT(m.ascent, m.descent);
        EXPECT_GT(m.descent, 0);
        EXPECT_GE(m.Height(), -c.height);
        EXPECT_LE(m.Height(), -c.height * 3 / 2);

        // Drawn with the line box's top at y = 10, the text stays within the box.
        PixelBuffer b(300, 60, kWhite);
        Fonts().DrawText(b, {0, 0, 300, 60}, 4, 10, Font(c.face, c.height), c.text, 0);
        const TRect ink = InkBounds(b);
        EXPECT_GE(ink.top, 10);
        EXPECT_LE(ink.bottom, 10 + m.Height());
        EXPECT_LE(ink.right, 4 + Fonts().TextWidth(Font(c.face, c.height), c.text) + 1);
    }
}

TEST(FreeTypeFonts, PositiveHeightIsTheCellHeight) {
    for (const char* face : {"MS Sans Serif", "宋体"}) {
        for (std::int32_t height : {10, 13, 16, 20}) {
            EXPECT_EQ(Fonts().Metrics(Font(face, height)).Height(), height) << face << " " << height;
            // The cell holds the em, so the text is smaller than at the same character height.
            EXPECT_LE(Fonts().TextWidth(Font(face, height), "最上层 Tintorel"),
                      Fonts().TextWidth(Font(face, -height), "最上层 Tintorel"))
                << face << " " << height;
        }
    }
}

TEST(FreeTypeFonts, ChineseShowsAsGlyphsInEveryFace) {
    const FontSpec faces[] = {Font("MS Sans Serif", -11), Font("宋体", -12), Font("SimSun", -12),
                              Font("DejaVu Sans", -13), Font("No Such Face At All", -11)};
    const char* chars[] = {"最", "上", "层", "截", "图"};
    for (const FontSpec& face : faces) {
        SCOPED_TRACE(face.name);
        // Neither is in any installed face, so both come out as the missing-glyph box.
        const PixelBuffer tofu = Draw(Fonts(), face, "\xEF\xBF\xBF");            // U+FFFF
        const PixelBuffer privateUse = Draw(Fonts(), face, "\xF3\xB0\x80\x80");  // U+F0000
        EXPECT_EQ(tofu.pixels, privateUse.pixels);
        std::vector<PixelBuffer> drawn;
        for (const char* c : chars) {
            const PixelBuffer b = Draw(Fonts(), face, c);
            EXPECT_GT(Ink(b), 10) << c;
            EXPECT_NE(b.pixels, tofu.pixels) << c;
            for (const PixelBuffer& other : drawn) EXPECT_NE(b.pixels, other.pixels) << c;
            drawn.push_back(b);
        }
    }
}

// Small Chinese text is drawn from hand-tuned bitmaps, black or white pixel by pixel, in the
// main window's face as in the About window's; larger text is drawn from outlines.
TEST(FreeTypeFonts, SmallChineseIsCrispInEveryFace) {
    struct Case {
        const char* face;
        std::int32_t height;
        bool crisp;
    };
    const Case cases[] = {
        {"MS Sans Serif", -11, true}, {"宋体", -12, true}, {"MS Sans Serif", -12, true}, {"MS Sans Serif", -24, false}};
    for (const Case& c : cases) {
        const PixelBuffer b = Draw(Fonts(), Font(c.face, c.height), "最上层");
        int partial = 0;
        for (std::uint32_t p : b.pixels) partial += p != kWhite && p != 0;
        ASSERT_GT(Ink(b), 0) << c.face << " " << c.height;
        EXPECT_EQ(partial == 0, c.crisp) << c.face << " " << c.height << ": " << partial << " grey pixels";
    }
}

TEST(FreeTypeFonts, DrawingIsClippedToClipAndBuffer) {
    const FontSpec font = Font("MS Sans Serif", -16);
    const TRect clips[] = {
        {10, 6, 30, 14},     // inside the text
        {-50, -50, 25, 12},  // beyond the buffer's top-left
        {40, 8, 500, 500},   // beyond its bottom-right
        {20, 20, 20, 30},    // empty
        {300, 0, 400, 40},   // wholly outside
    };
    for (const TRect& clip : clips) {
        SCOPED_TRACE(std::to_string(clip.left) + "," + std::to_string(clip.top));
        for (std::int32_t x : {-7, 2}) {
            PixelBuffer b(60, 24, kWhite);
            Fonts().DrawText(b, clip, x, -3, font, "WWWWWWWW最最", 0);
            const TRect inside = clip.Intersect({0, 0, 60, 24});
            int written = 0;
            for (std::int32_t py = 0; py < b.height; ++py)
                for (std::int32_t px = 0; px < b.width; ++px) {
                    if (b.at(px, py) == kWhite) continue;
                    EXPECT_TRUE(inside.Contains({px, py})) << px << "," << py;
                    ++written;
                }
            EXPECT_EQ(written > 0, !inside.IsEmpty());
        }
    }
}

TEST(FreeTypeFonts, ColourIsHonoured) {
    for (std::uint32_t rgb : {0x00FF0000u, 0x000000FFu, 0x00123456u}) {
        const PixelBuffer b = Draw(Fonts(), Font("MS Sans Serif", -16), "HIL最", 200, 40, rgb);
        bool full = false;
        for (std::uint32_t p : b.pixels) {
            full |= p == rgb;
            // Every pixel lies between the background and the colour, channel by channel.
            for (int shift = 0; shift <= 16; shift += 8) {
                const std::uint32_t c = (p >> shift) & 0xFF, s = (rgb >> shift) & 0xFF;
                EXPECT_GE(c, s);
            }
            EXPECT_EQ(p >> 24, 0u);
        }
        EXPECT_TRUE(full) << std::hex << rgb;  // the stems of H, I and L are covered fully
    }
}

TEST(FreeTypeFonts, InvalidUtf8ReadsAsReplacementCharacters) {
    struct Case {
        const char* bad;
        const char* same;
    };
    // clang-format off
    const Case cases[] = {
        {"a\xFF" "b", "a\uFFFD" "b"},            // a byte that never starts a sequence
        {"a\x80\x80", "a\uFFFD\uFFFD"},          // stray continuation bytes
        {"ab\xC3", "ab\uFFFD"},                  // cut off at the end
        {"\xE6\x9C" "a", "\uFFFD" "a"},          // a three-byte sequence cut short
        {"\xC0\xAF" "a", "\uFFFD\uFFFD" "a"},    // an overlong '/'
        {"\xED\xA0\x80", "\uFFFD\uFFFD\uFFFD"},  // a surrogate
        {"\xF4\x90\x80\x80", "\uFFFD\uFFFD\uFFFD\uFFFD"},  // above U+10FFFF
        {"\xE6\x9C\x80\xFE", "最\uFFFD"},               // valid, then a bad byte
    };
    // clang-format on
    const FontSpec font = Font("MS Sans Serif", -11);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.same);
        EXPECT_EQ(Fonts().TextWidth(font, c.bad), Fonts().TextWidth(font, c.same));
        EXPECT_EQ(Draw(Fonts(), font, c.bad).pixels, Draw(Fonts(), font, c.same).pixels);
    }
    EXPECT_GT(Ink(Draw(Fonts(), font, "\xFF")), 0);
}

TEST(FreeTypeFonts, EmptyTextDrawsNothing) {
    for (const char* face : {"MS Sans Serif", "宋体"}) {
        EXPECT_EQ(Fonts().TextWidth(Font(face, -11), ""), 0);
        EXPECT_EQ(Ink(Draw(Fonts(), Font(face, -11), "")), 0);
        FontSpec underlined = Font(face, -11);
        underlined.underline = true;
        EXPECT_EQ(Ink(Draw(Fonts(), underlined, "")), 0);
    }
}

TEST(FreeTypeFonts, UnderlineSpansTheTextBelowTheBaseline) {
    for (const char* face : {"MS Sans Serif", "宋体"}) {
        SCOPED_TRACE(face);
        FontSpec plain = Font(face, -12), underlined = plain;
        underlined.underline = true;
        const PixelBuffer without = Draw(Fonts(), plain, "O");
        const PixelBuffer with = Draw(Fonts(), underlined, "O");
        const std::int32_t width = Fonts().TextWidth(plain, "O");
        const plat::TextMetrics m = Fonts().Metrics(plain);
        EXPECT_EQ(Fonts().TextWidth(underlined, "O"), width);

        std::optional<std::int32_t> row;
        for (std::int32_t y = 0; y < with.height && !row; ++y) {
            bool solid = true;
            for (std::int32_t x = 4; x < 4 + width; ++x) solid &= with.at(x, y) == 0;
            if (solid) row = y;
        }
        ASSERT_TRUE(row.has_value());
        EXPECT_GT(*row, 4 + m.ascent - 1);  // below the baseline row
        EXPECT_LT(*row, 4 + m.Height());    // inside the line box
        EXPECT_EQ(with.at(4 + width, *row), kWhite);
        EXPECT_EQ(with.at(3, *row), kWhite);
        EXPECT_GT(Ink(with), Ink(without));
    }
}

TEST(FreeTypeFonts, BoldAndItalicChangeTheGlyphs) {
    for (const char* face : {"MS Sans Serif", "宋体"}) {
        SCOPED_TRACE(face);
        const FontSpec regular = Font(face, -16);
        FontSpec bold = regular, italic = regular;
        bold.bold = true;
        italic.italic = true;
        const PixelBuffer r = Draw(Fonts(), regular, "Hl最上");
        const PixelBuffer b = Draw(Fonts(), bold, "Hl最上");
        const PixelBuffer i = Draw(Fonts(), italic, "Hl最上");
        EXPECT_GT(Ink(b), Ink(r));
        EXPECT_GT(Ink(i), 0);
        EXPECT_NE(i.pixels, r.pixels);
    }
}

TEST(FreeTypeFonts, CachedGlyphsMatchAFreshEngineAcrossSizes) {
    // One face serves several sizes in turn; a glyph must come out the same however the
    // sizes were interleaved before it.
    const FontSpec a = Font("MS Sans Serif", -11), b = Font("MS Sans Serif", -16), c = Font("宋体", -12);
    FreeTypeFonts fresh;
    const PixelBuffer firstA = Draw(fresh, a, "Tintorel 最上层");
    const PixelBuffer firstB = Draw(fresh, b, "Tintorel 最上层");
    const PixelBuffer firstC = Draw(fresh, c, "Tintorel 最上层");
    for (int round = 0; round < 2; ++round) {
        EXPECT_EQ(Draw(fresh, c, "Tintorel 最上层").pixels, firstC.pixels);
        EXPECT_EQ(Draw(fresh, b, "Tintorel 最上层").pixels, firstB.pixels);
        EXPECT_EQ(Draw(fresh, a, "Tintorel 最上层").pixels, firstA.pixels);
    }
    FreeTypeFonts other;
    EXPECT_EQ(Draw(other, b, "Tintorel 最上层").pixels, firstB.pixels);
}

TEST(FreeTypeFonts, NoFontsAtAllDrawsNothing) {
    // A font configuration that lists no font directories leaves the engine without faces.
    const testing_support::TempFolder temp;
    const std::string path = temp / "no_fonts.conf";
    std::ofstream(path) << "<?xml version=\"1.0\"?>\n<fontconfig></fontconfig>\n";
    const char* old = std::getenv("FONTCONFIG_FILE");
    const std::optional<std::string> saved = old ? std::optional<std::string>(old) : std::nullopt;
    setenv("FONTCONFIG_FILE", path.c_str(), 1);
    FreeTypeFonts fonts;
    if (saved)
        setenv("FONTCONFIG_FILE", saved->c_str(), 1);
    else
        unsetenv("FONTCONFIG_FILE");

    for (const char* face : {"MS Sans Serif", "宋体", "Anything"}) {
        EXPECT_EQ(fonts.Metrics(Font(face, -11)).Height(), 0);
        EXPECT_EQ(fonts.TextWidth(Font(face, -11), "Tintorel 最上层"), 0);
        FontSpec underlined = Font(face, -11);
        underlined.underline = true;
        EXPECT_EQ(Ink(Draw(fonts, underlined, "Tintorel 最上层")), 0);
    }
}

}  // namespace
