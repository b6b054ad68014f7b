/*
 * Builds the program's pictures from character maps. Each map is an array of strings whose letters
 * are looked up in an Ink key; WellFormed checks them at compile time and Paint turns them into
 * pixels. Disabled glyphs come from Embossed, which keeps only the dark pixels. The app icon also
 * exists as shapes in IconInk, which AppIconDrawn samples at any size. Each public accessor builds
 * its picture once in a function-local static and returns a reference to it.
 */
#include "ui/Glyphs.h"

#include <algorithm>
#include <cmath>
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
    // WellFormed is evaluated inside static_assert, so a wrong row count, row length or unknown
    // letter fails the build.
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

// The width comes from the first row, which WellFormed makes equal to every row; '.' matches no
// key and stays 0, which is transparent.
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
    // Dark means at least half opaque and, with the usual 299/587/114 luma weights, below 0x90 *
    // 1000: black scores 0 and is dark, white scores 255000 and is not.
    const auto dark = [&](std::int32_t x, std::int32_t y) {
        const std::uint32_t p = glyph.at(x, y);
        const std::uint32_t r = (p >> 16) & 0xFF, g = (p >> 8) & 0xFF, b = p & 0xFF;
        return (p >> 24) >= 0x80 && r * 299 + g * 587 + b * 114 < 0x90 * 1000;
    };
    // The output is the glyph's size, so highlights that would fall past the right or bottom edge
    // are dropped; that is why these loops stop one short.
    plat::PixelBuffer out(glyph.width, glyph.height, 0);
    for (std::int32_t y = 0; y + 1 < glyph.height; ++y)
        for (std::int32_t x = 0; x + 1 < glyph.width; ++x)
            if (dark(x, y)) out.at(x + 1, y + 1) = 0xFFFFFFFF;
    // The grey pass runs second, so it covers the white wherever the two overlap.
    for (std::int32_t y = 0; y < glyph.height; ++y)
        for (std::int32_t x = 0; x < glyph.width; ++x)
            if (dark(x, y)) out.at(x, y) = 0xFF808080;
    return out;
}

// ---- the icon drawn from shapes ------------------------------------------------------------
// Coordinates are those of the 32-pixel map (one unit a pixel there); each shape is a rounded
// segment (a capsule) or a box, filled and ringed with a black outline.

struct Point {
    double x, y;
};

// Distance from p to the segment a-b, and where along it p's foot lies (0 at a, 1 at b).
double SegmentDistance(Point p, Point a, Point b, double* along = nullptr) {
    const double dx = b.x - a.x, dy = b.y - a.y;
    const double t = std::clamp(((p.x - a.x) * dx + (p.y - a.y) * dy) / (dx * dx + dy * dy), 0.0, 1.0);
    if (along) *along = t;
    return std::hypot(p.x - a.x - t * dx, p.y - a.y - t * dy);
}

// Width of the black ring drawn just outside each shape's radius, in units of the 32-pixel map.
constexpr double kOutline = 0.8;
constexpr std::uint32_t kBlack = 0xFF000000;

// The colour at p, or 0 outside the icon; later shapes lie over earlier ones.
std::uint32_t IconInk(Point p) {
    // 0 means no ink; each later step may overwrite it, so the order of steps sets what lies on
    // top.
    std::uint32_t ink = 0;
    // The colour chip: four fields in a black frame.
    if (p.x >= 0 && p.x <= 19 && p.y >= 13 && p.y <= 32) {
        // The frame is the outer one-unit band of the box 0..19 by 13..32; inside it, splits at x
        // 9 and y 22 pick one of the four colours.
        const bool frame = p.x < 1 || p.x > 18 || p.y < 14 || p.y > 31;
        ink = frame ? kBlack : p.y < 22 ? (p.x < 9 ? 0xFFE53935 : 0xFFFDD835) : (p.x < 9 ? 0xFF43A047 : 0xFF1E88E5);
    }
    // A point within radius takes the fill and one within the next kOutline takes black; a point
    // farther out keeps its earlier ink.
    const auto shape = [&](double distance, double radius, std::uint32_t fill) {
        if (distance <= radius)
            ink = fill;
        else if (distance <= radius + kOutline)
            ink = kBlack;
    };
    // The bulb, with a light sheen along its upper edge.
    shape(SegmentDistance(p, {22.4, 8.6}, {25.8, 5.2}), 3.3, 0xFF404858);
    // The sheen has no outline; it only recolours the points it covers.
    if (SegmentDistance(p, {22.0, 6.6}, {24.4, 4.2}) <= 1.0) ink = 0xFF8890A8;
    // The collar across the tube.
    shape(SegmentDistance(p, {18.2, 9.4}, {21.8, 13.0}), 1.1, 0xFFB0B0B0);
    // The glass tube: red liquid from the tip, clear glass above, a white gleam on its upper side.
    double along = 0;
    // along says where on the tube a point lies; the 60% nearest the tip at (10.2, 21.8) is
    // coloured as liquid.
    const double d = SegmentDistance(p, {10.2, 21.8}, {19.0, 13.0}, &along);
    shape(d, 1.6, along < 0.6 ? 0xFFE53935 : 0xFFE0F4FF);
    // The gleam applies only inside the tube's radius, so it never spills onto the tube's outline.
    if (d <= 1.6 && SegmentDistance(p, {9.9, 20.9}, {18.0, 12.8}) <= 0.4) ink = 0xFFFFFFFF;
    return ink;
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
// Only the letters listed here have a colour; '.' has no entry and so stays transparent.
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
// One key serves both icon maps; 'R' and 'r' have the same colour but are separate letters in the
// maps.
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
// The small icon uses the large icon's key, so both are drawn in the same colours.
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

// A function-local static is built on the first call, once even across threads, and the reference
// stays valid for the rest of the program.
const plat::PixelBuffer& CaptureGlyph() {
    static const plat::PixelBuffer picture = Paint(kCapture, kCaptureKeys);
    return picture;
}

const plat::PixelBuffer& SaveGlyph() {
    static const plat::PixelBuffer picture = Paint(kSave, kSaveKeys);
    return picture;
}

// Built from SaveGlyph, so the normal glyph is made first if it does not yet exist.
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

// unit turns output pixels into map units: at size 64 it is 0.5, so each output pixel covers half
// a map unit and is sampled at 16 points.
plat::PixelBuffer AppIconDrawn(int size) {
    // Each pixel is the mean of n x n samples, colour weighted by coverage, so edges are smooth.
    constexpr int n = 4;
    const double unit = 32.0 / size;
    plat::PixelBuffer out(size, size, 0);
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            std::uint32_t a = 0, r = 0, g = 0, b = 0;
            for (int sy = 0; sy < n; ++sy)
                for (int sx = 0; sx < n; ++sx) {
                    const std::uint32_t ink = IconInk({(x + (sx + 0.5) / n) * unit, (y + (sy + 0.5) / n) * unit});
                    if (!ink) continue;
                    ++a;
                    r += (ink >> 16) & 0xFF;
                    g += (ink >> 8) & 0xFF;
                    b += ink & 0xFF;
                }
            // Alpha is the covered share of the 16 samples and the colour is the mean of the
            // covered samples only, so edges fade rather than darken. Example: 4 of 16 covered
            // gives alpha 4*255/16 = 63.
            if (a) out.at(x, y) = (a * 255 / (n * n)) << 24 | (r / a) << 16 | (g / a) << 8 | b / a;
        }
    return out;
}

}  // namespace ui
