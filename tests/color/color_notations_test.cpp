/*
 * Tests the colour and point notations: HexPair, the HTML, RGB and name notations of a COLORREF,
 * the name notation taken from that name text, and the pointer position text. A COLORREF keeps red
 * in its low byte, so 0x00563412 is written #123456 and 18,52,86. The parameterised suite checks
 * all notations of one colour together, a second test walks every published colour name, and the
 * rest check the trimming in ColorToNameText and the point format.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "color/ColorNotations.h"

using namespace color;

// The expected text comes from the byte's two nibbles, high first: 171 is 0xAB, giving "AB". All
// 256 values are checked.
TEST(HexPair, EveryByteIsTwoUpperCaseDigits) {
    const char* digits = "0123456789ABCDEF";
    for (int v = 0; v < 256; ++v) {
        std::string expected{digits[v >> 4], digits[v & 15]};
        EXPECT_EQ(HexPair(static_cast<std::uint8_t>(v)), expected) << v;
    }
}

// One colour with its four expected texts; name is empty where the name notation gives nothing.
struct ColorCase {
    COLORREF c;
    const char* html;
    const char* rgb;
    const char* delphi;
    const char* name;
};
// gtest prints a failing case through this function, so the case shows as its name notation.
void PrintTo(const ColorCase& k, std::ostream* os) { *os << k.delphi; }

class ColorTexts : public testing::TestWithParam<ColorCase> {};

// ColorToNameText gets the text ColorToDelphiText produced, not the colour. It keeps a name and
// gives nothing for a $ hex form.
TEST_P(ColorTexts, AllNotations) {
    const ColorCase& k = GetParam();
    EXPECT_EQ(ColorToHtml(k.c), k.html);
    EXPECT_EQ(ColorToRgbText(k.c), k.rgb);
    EXPECT_EQ(ColorToDelphiText(k.c), k.delphi);
    EXPECT_EQ(ColorToNameText(ColorToDelphiText(k.c)), k.name);
}

// A colour with no name comes back as $ and eight hex digits of the whole COLORREF, top byte
// included. For example, 0x000080FF is $000080FF while its HTML form is #FF8000.
INSTANTIATE_TEST_SUITE_P(Colors, ColorTexts,
                         testing::Values(ColorCase{0x00000000, "#000000", "0,0,0", "clBlack", "clBlack"},
                                         ColorCase{0x00FFFFFF, "#FFFFFF", "255,255,255", "clWhite", "clWhite"},
                                         ColorCase{0x00C0DCC0, "#C0DCC0", "192,220,192", "clMoneyGreen",
                                                   "clMoneyGreen"},
                                         ColorCase{0x00010203, "#030201", "3,2,1", "$00010203", ""},
                                         ColorCase{0x000080FF, "#FF8000", "255,128,0", "$000080FF", ""},
                                         ColorCase{0x00563412, "#123456", "18,52,86", "$00563412", ""},
                                         ColorCase{0x000000FF, "#FF0000", "255,0,0", "clRed", "clRed"},
                                         ColorCase{0x00808080, "#808080", "128,128,128", "clGray", "clGray"},
                                         ColorCase{0x00C0C0C0, "#C0C0C0", "192,192,192", "clSilver", "clSilver"},
                                         ColorCase{0x00A4A0A0, "#A0A0A4", "160,160,164", "clMedGray", "clMedGray"},
                                         // The value of an unreadable pixel: its top byte is ignored by the
                                         // components but not by the table search.
                                         ColorCase{0xFFFFFFFF, "#FFFFFF", "255,255,255", "$FFFFFFFF", ""},
                                         ColorCase{0xFF00000F, "#0F0000", "15,0,0", "clBtnFace", "clBtnFace"},
                                         // The one system colour index among the named ones without a name.
                                         ColorCase{0xFF000019, "#190000", "25,0,0", "$FF000019", ""},
                                         // One step off a table value is not a match.
                                         ColorCase{0xFF00001F, "#1F0000", "31,0,0", "$FF00001F", ""},
                                         ColorCase{0x00FFFFFE, "#FEFFFF", "254,255,255", "$00FFFFFE", ""}),
                         [](const auto& info) {
                             // Test names may hold only letters, digits and underscores, so a
                             // leading $ becomes x: $00010203 names its case x00010203.
                             std::string name = info.param.delphi;
                             if (name[0] == '$') name[0] = 'x';
                             return name;
                         });

// The published colour names, each written the way its own documents give it: a pixel colour
// as the HTML notation of its red, green and blue, a system colour by its system colour index,
// the two special values as they are. Each value gives its name, and the name its name notation.
TEST(ColorToDelphiText, EveryPublishedNameIsFound) {
    const struct {
        const char* name;
        const char* html;
    } pixels[] = {
        {"clBlack", "#000000"},      {"clMaroon", "#800000"},  {"clGreen", "#008000"}, {"clOlive", "#808000"},
        {"clNavy", "#000080"},       {"clPurple", "#800080"},  {"clTeal", "#008080"},  {"clGray", "#808080"},
        {"clSilver", "#C0C0C0"},     {"clRed", "#FF0000"},     {"clLime", "#00FF00"},  {"clYellow", "#FFFF00"},
        {"clBlue", "#0000FF"},       {"clFuchsia", "#FF00FF"}, {"clAqua", "#00FFFF"},  {"clWhite", "#FFFFFF"},
        {"clMoneyGreen", "#C0DCC0"}, {"clSkyBlue", "#A6CAF0"}, {"clCream", "#FFFBF0"}, {"clMedGray", "#A0A0A4"},
    };
    for (const auto& row : pixels) {
        // The HTML text after its # is read as hex: #A6CAF0 gives 0xA6CAF0.
        const std::uint32_t rgb = std::stoul(row.html + 1, nullptr, 16);
        // Red and blue swap bytes to make the COLORREF, green staying in the middle: 0xA6CAF0
        // becomes 0xF0CAA6.
        const COLORREF c = (rgb >> 16) | (rgb & 0x00FF00) | ((rgb & 0xFF) << 16);
        // The HTML form must give back the text the colour was built from, which checks the swap
        // as well as the name.
        EXPECT_EQ(ColorToHtml(c), row.html) << row.name;
        EXPECT_EQ(ColorToDelphiText(c), row.name) << row.html;
        EXPECT_EQ(ColorToNameText(ColorToDelphiText(c)), row.name);
    }

    const struct {
        const char* name;
        unsigned index;
    } system[] = {
        {"clScrollBar", 0},
        {"clBackground", 1},
        {"clActiveCaption", 2},
        {"clInactiveCaption", 3},
        {"clMenu", 4},
        {"clWindow", 5},
        {"clWindowFrame", 6},
        {"clMenuText", 7},
        {"clWindowText", 8},
        {"clCaptionText", 9},
        {"clActiveBorder", 10},
        {"clInactiveBorder", 11},
        {"clAppWorkSpace", 12},
        {"clHighlight", 13},
        {"clHighlightText", 14},
        {"clBtnFace", 15},
        {"clBtnShadow", 16},
        {"clGrayText", 17},
        {"clBtnText", 18},
        {"clInactiveCaptionText", 19},
        {"clBtnHighlight", 20},
        {"cl3DDkShadow", 21},
        {"cl3DLight", 22},
        {"clInfoText", 23},
        {"clInfoBk", 24},
        {"clHotLight", 26},
        {"clGradientActiveCaption", 27},
        {"clGradientInactiveCaption", 28},
        {"clMenuHighlight", 29},
        {"clMenuBar", 30},
    };
    for (const auto& row : system) {
        // A system colour is its index with 0xFF in the top byte. clBtnFace, index 15, is
        // 0xFF00000F.
        const COLORREF c = 0xFF000000u | row.index;
        EXPECT_EQ(ColorToDelphiText(c), row.name) << row.index;
        EXPECT_EQ(ColorToNameText(ColorToDelphiText(c)), row.name);
    }

    // The two special values have top bytes other than 0 and 0xFF and still have names of their
    // own.
    EXPECT_EQ(ColorToDelphiText(0x1FFFFFFF), "clNone");
    EXPECT_EQ(ColorToDelphiText(0x20000000), "clDefault");
}

// Blanks and control characters, NUL among them, are skipped only to see whether the text starts
// with $. If it does, the result is empty; otherwise the input comes back untouched, leading
// blanks included. "x$" stays as it is because its first character is x.
TEST(ColorToNameText, TrimsBlanksAndControlCharactersBeforeLookingAtTheFirst) {
    const struct {
        std::string in, out;
    } cases[] = {
        {"$00010203", ""},
        {"  $00010203", ""},
        {"\t\r\n\x01$FFFFFFFF  ", ""},
        {std::string("\0$1", 3), ""},
        {"  clRed", "  clRed"},  // a name comes back unchanged, blanks and all
        {"clRed \n", "clRed \n"},
        {"x$", "x$"},
        {"", ""},
        {"   ", "   "},
        {"\xA0$", "\xA0$"},  // a byte above 0x7F is not a blank
    };
    for (const auto& k : cases) EXPECT_EQ(ColorToNameText(k.in), k.out) << k.in;
}

// The output is signed decimal, a comma and no space. The int32 extremes must come out in full,
// sign included.
TEST(PointToText, SignedDecimalWithoutSpaces) {
    const struct {
        std::int32_t x, y;
        const char* text;
    } cases[] = {
        {640, 480, "640,480"},
        {0, 0, "0,0"},
        {-5, 0, "-5,0"},
        {7, -1200, "7,-1200"},
        {INT32_MIN, INT32_MAX, "-2147483648,2147483647"},
    };
    for (const auto& k : cases) EXPECT_EQ(PointToText(k.x, k.y), k.text);
}
