/*
 * Formats colours and points as the texts the program shows: #RRGGBB, decimal R,G,B, a named
 * constant or $-prefixed hex, and x,y. A COLORREF keeps red in its low byte, so Red, Green and
 * Blue take bytes 0, 1 and 2, and the HTML form reverses the stored order. ColorToNameText works
 * on ColorToDelphiText's result.
 */
#include "color/ColorNotations.h"

#include <array>
#include <cstdio>

namespace color {

namespace {

struct NamedColor {
    const char* name;
    std::uint32_t value;
};

// Searched from the first row. Only the first 20 rows can equal a pixel read from the
// screen; the rest are system colours (0xFF000000 plus the index) and two special values.
constexpr std::array<NamedColor, 52> kColorNames{{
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
}};

std::uint8_t Red(COLORREF c) { return c & 0xFF; }
std::uint8_t Green(COLORREF c) { return (c >> 8) & 0xFF; }
std::uint8_t Blue(COLORREF c) { return (c >> 16) & 0xFF; }

}  // namespace

// Always two uppercase digits: 0x0A prints "A" and gains a leading zero, giving "0A".
std::string HexPair(std::uint8_t v) {
    char buf[4];
    std::snprintf(buf, sizeof buf, "%X", static_cast<unsigned>(v));
    std::string s(buf);
    if (s.size() == 1) s.insert(s.begin(), '0');
    return s;
}

// E.g. 0x00123456 has red 0x56, green 0x34 and blue 0x12, and gives "#563412".
std::string ColorToHtml(COLORREF c) {
    std::string s(1, '#');
    s.append(HexPair(Red(c))).append(HexPair(Green(c))).append(HexPair(Blue(c)));
    return s;
}

// The same 0x00123456 gives "86,52,18".
std::string ColorToRgbText(COLORREF c) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%d,%d,%d", Red(c), Green(c), Blue(c));
    return buf;
}

// The first equal row names the value, e.g. 0x000000FF gives "clRed"; with no match it prints as
// eight hex digits, e.g. 0x00123456 gives "$00123456".
std::string ColorToDelphiText(COLORREF c) {
    for (const auto& row : kColorNames)
        if (row.value == c) return row.name;
    char buf[16];
    std::snprintf(buf, sizeof buf, "$%.8X", static_cast<unsigned>(c));
    return buf;
}

// Keeps a colour's name and drops a hex value: empty when the first character above space is '$',
// otherwise the text unchanged, leading blanks included; an empty or all-blank text comes back as
// it is.
std::string ColorToNameText(const std::string& delphiText) {
    // Only the first character left after trimming matters, so the trailing side needs no work.
    for (char ch : delphiText) {
        if (static_cast<unsigned char>(ch) <= ' ') continue;
        return ch == '$' ? std::string() : delphiText;
    }
    return delphiText;
}

std::string PointToText(std::int32_t x, std::int32_t y) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%d,%d", static_cast<int>(x), static_cast<int>(y));
    return buf;
}

}  // namespace color
