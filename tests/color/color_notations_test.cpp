#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "color/ColorNotations.h"

using namespace color;

TEST(HexPair, EveryByteIsTwoUpperCaseDigits) {
    const char* digits = "0123456789ABCDEF";
    for (int v = 0; v < 256; ++v) {
        std::string expected{digits[v >> 4], digits[v & 15]};
        EXPECT_EQ(HexPair(static_cast<std::uint8_t>(v)), expected) << v;
    }
}

struct ColorCase {
    COLORREF c;
    const char* html;
    const char* rgb;
    const char* delphi;
    const char* name;
};
void PrintTo(const ColorCase& k, std::ostream* os) { *os << k.delphi; }

class ColorTexts : public testing::TestWithParam<ColorCase> {};

TEST_P(ColorTexts, AllNotations) {
    const ColorCase& k = GetParam();
    EXPECT_EQ(ColorToHtml(k.c), k.html);
    EXPECT_EQ(ColorToRgbText(k.c), k.rgb);
    EXPECT_EQ(ColorToDelphiText(k.c), k.delphi);
    EXPECT_EQ(ColorToNameText(ColorToDelphiText(k.c)), k.name);
}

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
                                         // One step off a table value is not a match.
                                         ColorCase{0xFF00001F, "#1F0000", "31,0,0", "$FF00001F", ""},
                                         ColorCase{0x00FFFFFE, "#FEFFFF", "254,255,255", "$00FFFFFE", ""}),
                         [](const auto& info) {
                             std::string name = info.param.delphi;
                             if (name[0] == '$') name[0] = 'x';
                             return name;
                         });

// The name table as published; every row must come back as its own name.
TEST(ColorToDelphiText, EveryTableRowGivesItsName) {
    const struct {
        const char* name;
        std::uint32_t value;
    } table[] = {
        {"clBlack", 0x00000000},
        {"clMaroon", 0x00000080},
        {"clGreen", 0x00008000},
        {"clOlive", 0x00008080},
        {"clNavy", 0x00800000},
        {"clPurple", 0x00800080},
        {"clTeal", 0x00808000},
        {"clGray", 0x00808080},
        {"clSilver", 0x00C0C0C0},
        {"clRed", 0x000000FF},
        {"clLime", 0x0000FF00},
        {"clYellow", 0x0000FFFF},
        {"clBlue", 0x00FF0000},
        {"clFuchsia", 0x00FF00FF},
        {"clAqua", 0x00FFFF00},
        {"clWhite", 0x00FFFFFF},
        {"clMoneyGreen", 0x00C0DCC0},
        {"clSkyBlue", 0x00F0CAA6},
        {"clCream", 0x00F0FBFF},
        {"clMedGray", 0x00A4A0A0},
        {"clActiveBorder", 0xFF00000A},
        {"clActiveCaption", 0xFF000002},
        {"clAppWorkSpace", 0xFF00000C},
        {"clBackground", 0xFF000001},
        {"clBtnFace", 0xFF00000F},
        {"clBtnHighlight", 0xFF000014},
        {"clBtnShadow", 0xFF000010},
        {"clBtnText", 0xFF000012},
        {"clCaptionText", 0xFF000009},
        {"clDefault", 0x20000000},
        {"clGradientActiveCaption", 0xFF00001B},
        {"clGradientInactiveCaption", 0xFF00001C},
        {"clGrayText", 0xFF000011},
        {"clHighlight", 0xFF00000D},
        {"clHighlightText", 0xFF00000E},
        {"clHotLight", 0xFF00001A},
        {"clInactiveBorder", 0xFF00000B},
        {"clInactiveCaption", 0xFF000003},
        {"clInactiveCaptionText", 0xFF000013},
        {"clInfoBk", 0xFF000018},
        {"clInfoText", 0xFF000017},
        {"clMenu", 0xFF000004},
        {"clMenuBar", 0xFF00001E},
        {"clMenuHighlight", 0xFF00001D},
        {"clMenuText", 0xFF000007},
        {"clNone", 0x1FFFFFFF},
        {"clScrollBar", 0xFF000000},
        {"cl3DDkShadow", 0xFF000015},
        {"cl3DLight", 0xFF000016},
        {"clWindow", 0xFF000005},
        {"clWindowFrame", 0xFF000006},
        {"clWindowText", 0xFF000008},
    };
    static_assert(std::size(table) == 52);
    for (const auto& row : table) {
        EXPECT_EQ(ColorToDelphiText(row.value), row.name) << row.name;
        EXPECT_EQ(ColorToNameText(row.name), row.name);
    }
}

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
