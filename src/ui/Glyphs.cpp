#include "ui/Glyphs.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace ui {
namespace {

// One character of a picture map and its colour; '.' is always transparent.
struct Ink {
    char key;
    std::uint32_t argb;
};

// Whether a map is size x size and uses only characters of its key.
template <std::size_t H, std::size_t K>
constexpr bool WellFormed(const std::string_view (&rows)[H], const Ink (&keys)[K], std::size_t size) {
    if (H != size) return false;
    for (std::string_view row : rows) {
        if (row.size() != size) return false;
        for (char c : row) {
            bool known = c == '.';
            for (const Ink& k : keys) known |= k.key == c;
            if (!known) return false;
        }
    }
    return true;
}

template <std::size_t H, std::size_t K>
plat::PixelBuffer Paint(const std::string_view (&rows)[H], const Ink (&keys)[K]) {
    const auto width = static_cast<std::int32_t>(rows[0].size());
    plat::PixelBuffer picture(width, static_cast<std::int32_t>(H), 0);
    for (std::int32_t y = 0; y < picture.height; ++y)
        for (std::int32_t x = 0; x < width; ++x)
            for (const Ink& k : keys)
                if (k.key == rows[y][x]) picture.at(x, y) = k.argb;
    return picture;
}

// The classic disabled look: the glyph's dark parts as a grey shape over a white copy of
// them one pixel down and to the right; its light parts vanish into the button face.
plat::PixelBuffer Embossed(const plat::PixelBuffer& glyph) {
    const auto dark = [&](std::int32_t x, std::int32_t y) {
        const std::uint32_t p = glyph.at(x, y);
        const std::uint32_t r = (p >> 16) & 0xFF, g = (p >> 8) & 0xFF, b = p & 0xFF;
        return (p >> 24) >= 0x80 && r * 299 + g * 587 + b * 114 < 0x90 * 1000;
    };
    plat::PixelBuffer out(glyph.width, glyph.height, 0);
    for (std::int32_t y = 0; y + 1 < glyph.height; ++y)
        for (std::int32_t x = 0; x + 1 < glyph.width; ++x)
            if (dark(x, y)) out.at(x + 1, y + 1) = 0xFFFFFFFF;
    for (std::int32_t y = 0; y < glyph.height; ++y)
        for (std::int32_t x = 0; x < glyph.width; ++x)
            if (dark(x, y)) out.at(x, y) = 0xFF808080;
    return out;
}

// clang-format off
constexpr std::string_view kCapture[] = {
    "................",
    "kkkkkkkkkkkkkkk.",
    "kwwwwwwwwwwwwgk.",
    "kwBBBBBBBBBBBgk.",
    "kwBccbbbbbbbBgk.",
    "kwBcbbbbbbbbBgk.",
    "kwBbbbbbbbbbBgk.",
    "kwBbbbbbbbbbBgk.",
    "kwBbbbbbbbbbBgk.",
    "kwBBBBBBBBBBkkkk",
    "kgggggggggkllylk",
    "kkkkkkkkkklyyyok",
    ".....kgggkyyyyyk",
    "...kkkkkkklyyyok",
    ".........kllyook",
    "..........kkkkk.",
};
constexpr Ink kCaptureKeys[] = {
    {'k', 0xFF000000}, {'w', 0xFFFFFFFF}, {'l', 0xFFC0C0C0}, {'g', 0xFF808080}, {'B', 0xFF000080},
    {'b', 0xFF2060D8}, {'c', 0xFF8CB8FF}, {'y', 0xFFFFE040}, {'o', 0xFFB08800},
};
static_assert(WellFormed(kCapture, kCaptureKeys, 16));

constexpr std::string_view kSave[] = {
    "kkkkkkkkkkkkkk..",
    "kHGkllllsslkGGk.",
    "kHGkllllsslkGGGk",
    "kHGkllllsslkGGGk",
    "kHGkllllsslkGGGk",
    "kHGkkkkkkkkkGGGk",
    "kHGGGGGGGGGGGGDk",
    "kHGkkkkkkkkkkGDk",
    "kHGkwwwwwwwwkGDk",
    "kHGkwuuuuuuwkGDk",
    "kHGkwwwwwwwwkGDk",
    "kHGkwuuuuuuwkGDk",
    "kHGkwwwwwwwwkGDk",
    "kHGkwwwwwwwwkGDk",
    "kDDkwwwwwwwwkDDk",
    "kkkkkkkkkkkkkkkk",
};
constexpr Ink kSaveKeys[] = {
    {'k', 0xFF000000}, {'G', 0xFF1E9E3A}, {'D', 0xFF0B5E1F}, {'H', 0xFF7ADB92}, {'w', 0xFFFFFFFF},
    {'u', 0xFF9090C8}, {'l', 0xFFC0C0C0}, {'s', 0xFF404040},
};
static_assert(WellFormed(kSave, kSaveKeys, 16));

constexpr std::string_view kHelp[] = {
    "................",
    "....kkkkkkkk....",
    "..kkwwwwwwwwkk..",
    ".kwwwwqqqwwwwwk.",
    ".kwwwqqwqqwwwwk.",
    ".kwwwwwwqqwwwwk.",
    ".kwwwwwqqwwwwwk.",
    ".kwwwwwqqwwwwwk.",
    ".kwwwwwwwwwwwwk.",
    ".kwwwwwqqwwwwwk.",
    "..kwwwwwwwwwwk..",
    "...kkwwkkkkkk...",
    "....kwk.........",
    "...kwk..........",
    "...kk...........",
    "................",
};
constexpr Ink kHelpKeys[] = {{'k', 0xFF000000}, {'w', 0xFFFFFFE1}, {'q', 0xFF0000C0}};
static_assert(WellFormed(kHelp, kHelpKeys, 16));

constexpr std::string_view kIcon[] = {
    "................................",
    "................................",
    ".......................kkkkk....",
    "......................kppppmk...",
    ".....................kmmppmmmk..",
    ".....................kmmmmmmmk..",
    ".....................kmmmmmmmk..",
    "..................kkkmmmmmmmk...",
    "..................kGGGmmmmmmk...",
    "...................kGGGmmmkk....",
    "..................kwGGGGmk......",
    ".................kwLLGGGk.......",
    "................kwLLLkkk........",
    "kkkkkkkkkkkkkkkkwLLLk...........",
    "krrrrrrrryyyyykwRRLk............",
    "krrrrrrrryyyykwRRRk.............",
    "krrrrrrrryyykwRRRkk.............",
    "krrrrrrrryykwRRRkyk.............",
    "krrrrrrrrykwRRRkyyk.............",
    "krrrrrrrrykRRRkyyyk.............",
    "krrrrrrrrkRRRkyyyyk.............",
    "krrrrrrrkRRkkyyyyyk.............",
    "kgggggggkkkbbbbbbbk.............",
    "kggggggggbbbbbbbbbk.............",
    "kggggggggbbbbbbbbbk.............",
    "kggggggggbbbbbbbbbk.............",
    "kggggggggbbbbbbbbbk.............",
    "kggggggggbbbbbbbbbk.............",
    "kggggggggbbbbbbbbbk.............",
    "kggggggggbbbbbbbbbk.............",
    "kggggggggbbbbbbbbbk.............",
    "kkkkkkkkkkkkkkkkkkk.............",
};
constexpr Ink kIconKeys[] = {
    {'k', 0xFF000000}, {'m', 0xFF404858}, {'p', 0xFF8890A8}, {'G', 0xFFB0B0B0}, {'L', 0xFFE0F4FF},
    {'w', 0xFFFFFFFF}, {'R', 0xFFE53935}, {'r', 0xFFE53935}, {'y', 0xFFFDD835}, {'g', 0xFF43A047},
    {'b', 0xFF1E88E5},
};
static_assert(WellFormed(kIcon, kIconKeys, 32));

constexpr std::string_view kIconSmall[] = {
    "............kkk.",
    "...........kppmk",
    "..........kppmmk",
    "..........kmmmkk",
    ".........kGGGk..",
    "........kGGGk...",
    "......kwLk......",
    "kkkkkkwLkk......",
    "krrrkwRkyk......",
    "krrkwRkyyk......",
    "krkRkyyyyk......",
    "kgkggbbbbk......",
    "kggggbbbbk......",
    "kggggbbbbk......",
    "kggggbbbbk......",
    "kkkkkkkkkk......",
};
static_assert(WellFormed(kIconSmall, kIconKeys, 16));

constexpr std::string_view kStamp[] = {
    "..cc..cc..cc..cc..cc..cc..cc..cc",
    ".cccccccccccccccccccccccccccccc.",
    "cccccccccccccccccccccccccccccccc",
    "cccDDDDDDDDDDDDDDDDDDDDDDDDDDccc",
    ".ccDGGGGGGGGGGGGGGGGGGGGGGGGDcc.",
    ".ccDGGGGGGGGGGGGGGGGGGGsssGGDcc.",
    "cccDGGGGGGGGGGGGGGGGGGsssssGDccc",
    "cccDGGGGGGGGGGGGGGGGGGsssssGDccc",
    ".ccDGGGGGGGGGGGGGGGGGGsssssGDcc.",
    ".ccDGGGGGGGGGGGGGGGGGGGsssGGDcc.",
    "cccDGGGGGGGGGGGGGGGGGGGGGGGGDccc",
    "cccDGGGGGGGGGGGGGGGGGGGGGGGGDccc",
    ".ccDGGGGGGGGGGGGGGGGGGGGGGGGDcc.",
    ".ccDGGGGGGGGGGGGGGGGGGGGGGGGDcc.",
    "cccDGGGGGGGGGGGGGGGGGGGGGGGGDccc",
    "cccDGGGGGGGGGGGGGGGGGGGGGGGGDccc",
    ".ccDGGGGGGGHHGGGGGGGGGGGGGGGDcc.",
    ".ccDGGGGGGHHHHGGGGGGGGGGGGGGDcc.",
    "cccDGGGGGHHHHHHGGGGGGGGGGGGGDccc",
    "cccDGGGGHHHHHHHHGGGGGGHHGGGGDccc",
    ".ccDGGGHHHHHHHHHHGGGGHHHHGGGDcc.",
    ".ccDGGHHHHHHHHHHHHGGHHHHHHGGDcc.",
    "cccDGHHHHHHHHHHHHHHHHHHHHHHGDccc",
    "cccDHHHHHHHHHHHHHHHHHHHHHHHHDccc",
    ".ccDHHHHHHHHHHHHHHHHHHHHHHHHDcc.",
    ".ccDHHHHHHHHHHHHHHHHHHHHHHHHDcc.",
    "cccDHHHHHHHHHHHHHHHHHHHHHHHHDccc",
    "cccDHHHHHHHHHHHHHHHHHHHHHHHHDccc",
    ".ccDDDDDDDDDDDDDDDDDDDDDDDDDDcc.",
    "cccccccccccccccccccccccccccccccc",
    ".cccccccccccccccccccccccccccccc.",
    "..cc..cc..cc..cc..cc..cc..cc..cc",
};
constexpr Ink kStampKeys[] = {
    {'c', 0xFFF6F2DE}, {'D', 0xFF1B6B2A}, {'G', 0xFF2E9E48}, {'H', 0xFF7CCB7A}, {'s', 0xFFFFF3B0},
};
static_assert(WellFormed(kStamp, kStampKeys, 32));
// clang-format on

}  // namespace

const plat::PixelBuffer& CaptureGlyph() {
    static const plat::PixelBuffer picture = Paint(kCapture, kCaptureKeys);
    return picture;
}

const plat::PixelBuffer& SaveGlyph() {
    static const plat::PixelBuffer picture = Paint(kSave, kSaveKeys);
    return picture;
}

const plat::PixelBuffer& SaveGlyphDisabled() {
    static const plat::PixelBuffer picture = Embossed(SaveGlyph());
    return picture;
}

const plat::PixelBuffer& HelpGlyph() {
    static const plat::PixelBuffer picture = Paint(kHelp, kHelpKeys);
    return picture;
}

const plat::PixelBuffer& HelpGlyphDisabled() {
    static const plat::PixelBuffer picture = Embossed(HelpGlyph());
    return picture;
}

const plat::PixelBuffer& AppIcon() {
    static const plat::PixelBuffer picture = Paint(kIcon, kIconKeys);
    return picture;
}

const plat::PixelBuffer& AppIconSmall() {
    static const plat::PixelBuffer picture = Paint(kIconSmall, kIconKeys);
    return picture;
}

const plat::PixelBuffer& StampPicture() {
    static const plat::PixelBuffer picture = Paint(kStamp, kStampKeys);
    return picture;
}

}  // namespace ui
