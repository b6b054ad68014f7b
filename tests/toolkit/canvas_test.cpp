/*
 * Checks the drawing rules of a canvas that writes to an in-memory pixel buffer or reads from the
 * virtual screen. The tests cover which pixels lines, outlines, fills, focus rectangles and text
 * change, how pen modes combine colours, how origin and clip shift and cut drawing, how CopyRect
 * stretches and clips, and how an observer hears of changes. Most tests draw through the fixture's
 * canvas onto its 20 by 20 buffer and compare the set of non-background pixels with an expected
 * set. Numbered buffers give each pixel a distinct value, so a copied or inverted pixel can be
 * traced back to its source.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <set>
#include <utility>
#include <vector>

#include "platform/virtual/VirtualDesktop.h"
#include "support/ChangeCounter.h"
#include "toolkit/Desktop.h"
#include "toolkit/Exceptions.h"
#include "toolkit/TBitmap.h"
#include "toolkit/TCanvas.h"

using namespace vcl;
using plat::PixelBuffer;
using Pixels = std::set<std::pair<int, int>>;

namespace {

constexpr std::uint32_t kWhite = 0xFFFFFF;

// Where buffer differs from a plain fill of background.
Pixels Changed(const PixelBuffer& b, std::uint32_t background = kWhite) {
    // A std::set of (x, y) pairs, so comparisons ignore drawing order and repeated hits on one
    // pixel.
    Pixels out;
    for (int y = 0; y < b.height; ++y)
        for (int x = 0; x < b.width; ++x)
            if (b.at(x, y) != background) out.insert({x, y});
    return out;
}

// A buffer whose every pixel differs from every other.
PixelBuffer Numbered(int w, int h) {
    // Each pixel holds y * 1000 + x + 1; the + 1 keeps (0, 0) from being 0, which the tests read
    // as black. For example, (3, 2) holds 2004.
    PixelBuffer b(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) b.at(x, y) = static_cast<std::uint32_t>(y * 1000 + x + 1);
    return b;
}

// Only the display size is set; every other Config field keeps its default.
plat::VirtualDesktop::Config Display(int w, int h) {
    plat::VirtualDesktop::Config c;
    c.width = w;
    c.height = h;
    return c;
}

class CanvasTest : public testing::Test {
protected:
    // The virtual desktop is registered before each test and unregistered afterwards, because the
    // desktop member is destroyed with the fixture.
    void SetUp() override { SetDesktop(&desktop); }
    void TearDown() override { SetDesktop(nullptr); }

    plat::VirtualDesktop desktop{Display(200, 100)};
    // buf is declared before canvas so it exists when the canvas takes its address. Tests reassign
    // buf in place, so the canvas keeps drawing on whatever buf now holds.
    PixelBuffer buf{20, 20};
    TCanvas canvas{&buf};
};

}  // namespace

// One line from (x0, y0) to (x1, y1) and the exact set of pixels it must change on a blank buffer.
struct LineCase {
    int x0, y0, x1, y1;
    Pixels pixels;
};

TEST_F(CanvasTest, StraightAndDiagonalLinesIncludeTheFirstPointAndLeaveOutTheLast) {
    // For example, east from x 8 to 12 covers 8, 9, 10 and 11, because the end point is left out.
    // The pixel count is therefore the larger of |dx| and |dy|, and a line of zero length draws
    // nothing.
    const LineCase cases[] = {
        {8, 8, 12, 8, {{8, 8}, {9, 8}, {10, 8}, {11, 8}}},  // east
        {8, 8, 4, 8, {{8, 8}, {7, 8}, {6, 8}, {5, 8}}},     // west
        {8, 8, 8, 11, {{8, 8}, {8, 9}, {8, 10}}},           // south
        {8, 8, 8, 5, {{8, 8}, {8, 7}, {8, 6}}},             // north
        {8, 8, 11, 11, {{8, 8}, {9, 9}, {10, 10}}},         // south-east
        {8, 8, 5, 5, {{8, 8}, {7, 7}, {6, 6}}},             // north-west
        {8, 8, 11, 5, {{8, 8}, {9, 7}, {10, 6}}},           // north-east
        {8, 8, 5, 11, {{8, 8}, {7, 9}, {6, 10}}},           // south-west
        {8, 8, 8, 8, {}},                                   // no length, nothing drawn
        {8, 8, 9, 8, {{8, 8}}},
    };
    for (const auto& k : cases) {
        buf = PixelBuffer(20, 20);
        canvas.MoveTo(k.x0, k.y0);
        canvas.LineTo(k.x1, k.y1);
        EXPECT_EQ(Changed(buf), k.pixels) << k.x0 << "," << k.y0 << " to " << k.x1 << "," << k.y1;
        // The return line starts wherever the pen is, so its first pixel at (x1, y1) changes only
        // if LineTo left the pen at the end point. With zero length, neither line draws.
        canvas.LineTo(k.x0, k.y0);  // the pen position moved to the end point
        EXPECT_TRUE(Changed(buf).contains({k.x1, k.y1}) || k.pixels.empty());
    }
}

TEST_F(CanvasTest, SlopedLinesStepAlongTheMajorAxisCloseToTheIdealLine) {
    // The eight lines run in both directions, shallow and steep, including the near-vertical (10,
    // 0) to (9, 19) and the near-horizontal (0, 10) to (19, 9).
    const int ends[][4] = {{1, 1, 18, 6},   {18, 6, 1, 1},  {2, 1, 7, 18},  {7, 18, 2, 1},
                           {1, 18, 18, 13}, {18, 2, 3, 17}, {10, 0, 9, 19}, {0, 10, 19, 9}};
    for (const auto& e : ends) {
        buf = PixelBuffer(20, 20);
        canvas.MoveTo(e[0], e[1]);
        canvas.LineTo(e[2], e[3]);
        const Pixels drawn = Changed(buf);
        const int dx = e[2] - e[0], dy = e[3] - e[1];
        const bool steep = std::abs(dy) > std::abs(dx);
        SCOPED_TRACE(testing::Message() << e[0] << "," << e[1] << " to " << e[2] << "," << e[3]);
        // There is one pixel per step along the major axis, end excluded. For example, (1, 1) to
        // (18, 6) has dx 17 and dy 5, so 17 pixels.
        EXPECT_EQ(drawn.size(), static_cast<std::size_t>(std::max(std::abs(dx), std::abs(dy))));
        EXPECT_TRUE(drawn.contains({e[0], e[1]}));
        EXPECT_FALSE(drawn.contains({e[2], e[3]}));
        std::set<int> major;
        for (auto [x, y] : drawn) {
            const int along = steep ? y : x;
            // t is the pixel's fraction of the way along the major axis, and ideal is the exact
            // line's minor coordinate at that point. Tracing (1, 1) to (18, 6) at x 10: t = 9/17
            // and ideal y ≈ 3.65, so only y 4 (off by 0.35) passes, not y 3 (off by 0.65).
            const double t = static_cast<double>(along - (steep ? e[1] : e[0])) / (steep ? dy : dx);
            const double ideal = (steep ? e[0] : e[1]) + t * (steep ? dx : dy);
            EXPECT_LE(std::abs((steep ? x : y) - ideal), 0.5) << x << "," << y;
            major.insert(along);
        }
        // As many distinct major coordinates as pixels means no column (or row, for steep lines)
        // got two pixels.
        EXPECT_EQ(major.size(), drawn.size()) << "one pixel per step";
    }
}

TEST_F(CanvasTest, PenModes) {
    // The expected values are buffer pixels, where blue sits in the low byte. pmNot inverts
    // whatever is there, and pmXor combines it with the pen's buffer value.
    const struct {
        TPenMode mode;
        std::uint32_t expected;
    } cases[] = {
        {TPenMode::pmCopy, 0x0000FF},            // clBlue is 0xFF0000 as a TColor
        {TPenMode::pmNot, 0x123456 ^ 0xFFFFFF},  // the pen colour plays no part
        {TPenMode::pmXor, 0x123456 ^ 0x0000FF},
    };
    for (const auto& k : cases) {
        // A non-white fill makes each mode's result differ from both white and the pen colour.
        buf = PixelBuffer(20, 20, 0x123456);
        canvas.Pen.Color = clBlue;
        canvas.Pen.Mode = k.mode;
        canvas.MoveTo(3, 4);
        // A one-pixel line: the end at (4, 4) is left out, so only (3, 4) may change.
        canvas.LineTo(4, 4);
        EXPECT_EQ(buf.at(3, 4), k.expected);
        EXPECT_EQ(Changed(buf, 0x123456), (Pixels{{3, 4}}));
    }
}

TEST_F(CanvasTest, InvertedCrosshairKeepsItsCrossingPixelAndErasesItselfWhenDrawnAgain) {
    PixelBuffer original = Numbered(20, 20);
    buf = original;
    canvas.Pen.Mode = TPenMode::pmNot;
    // Each line reaches 20, which is left out, so the lines span the whole buffer and cross at (x,
    // y).
    auto cross = [&](int x, int y) {
        canvas.MoveTo(x, 0);
        canvas.LineTo(x, 20);
        canvas.MoveTo(0, y);
        canvas.LineTo(20, y);
    };
    cross(5, 7);
    // The crossing pixel is inverted once by each line and so keeps its value, while every other
    // pixel on the cross is inverted once.
    EXPECT_EQ(buf.at(5, 7), original.at(5, 7));
    EXPECT_EQ(buf.at(5, 6), original.at(5, 6) ^ 0xFFFFFF);
    EXPECT_EQ(buf.at(19, 7), original.at(19, 7) ^ 0xFFFFFF);
    // Drawing the same cross again inverts each pixel back, so the buffer returns to the original.
    cross(5, 7);
    EXPECT_EQ(buf.pixels, original.pixels);
}

// An inverting pen offers each straight run to the observer before it changes the pixels,
// clipped to the surface; what was shown that way is left out of the changed area. Other pens,
// slanted lines and filled rectangles never offer.
TEST_F(CanvasTest, AnInvertingPenOffersItsStraightRunsBeforeChangingThem) {
    // Screen records every run passed to Inverting and answers with shown; its inherited area is
    // read below as the changed area.
    struct Screen : ChangeCounter {
        const PixelBuffer* buf = nullptr;
        std::vector<TRect> offered;
        bool shown = true;
        bool Inverting(const TRect& run) override {
            offered.push_back(run);
            // The first pixel of the run is still white here, which proves the offer comes before
            // the run is inverted.
            EXPECT_EQ(buf->at(run.left, run.top), kWhite) << "offered before the change";
            return shown;
        }
    } screen;
    screen.buf = &buf;
    canvas.SetObserver(&screen);
    std::vector<TRect>& offered = screen.offered;
    bool& shown = screen.shown;
    const TRect& changed = screen.area;
    canvas.Pen.Mode = TPenMode::pmNot;
    canvas.Brush.Style = TBrushStyle::bsClear;

    // The line runs from y -3 to 30 on a 20-pixel surface, so the single offered run is clipped to
    // {5, 0, 6, 20}.
    canvas.MoveTo(5, -3);
    canvas.LineTo(5, 30);
    EXPECT_EQ(offered, (std::vector<TRect>{{5, 0, 6, 20}}));
    EXPECT_TRUE(changed.IsEmpty());
    EXPECT_EQ(buf.at(5, 19), 0u) << "the pixels change all the same";

    // With shown false the observer declines the run, so the run lands in the changed area as {0,
    // 7, 20, 8}.
    shown = false;
    canvas.MoveTo(0, 7);
    canvas.LineTo(20, 7);
    EXPECT_EQ(changed, (TRect{0, 7, 20, 8}));

    offered.clear();
    shown = true;
    canvas.Rectangle(8, 3, 12, 6);
    // The outline {8, 3, 12, 6} is offered as four runs, so no pixel is offered twice. The top row
    // y 3 and the bottom row y 5 are offered in full. The side columns x 8 and x 11 are offered
    // only for y 4, between those rows.
    EXPECT_EQ(offered, (std::vector<TRect>{{8, 3, 12, 4}, {8, 5, 12, 6}, {8, 4, 9, 5}, {11, 4, 12, 5}}));
    EXPECT_TRUE(changed.IsEmpty());

    offered.clear();
    canvas.MoveTo(0, 0);
    canvas.LineTo(9, 4);  // slanted
    canvas.Brush.Style = TBrushStyle::bsSolid;
    canvas.Rectangle(10, 10, 14, 14);
    canvas.Pen.Mode = TPenMode::pmCopy;
    canvas.MoveTo(0, 12);
    canvas.LineTo(20, 12);
    // None of these three drawings is offered: the slanted line and the solid rectangle draw while
    // the pen still inverts, and the last line uses pmCopy.
    EXPECT_TRUE(offered.empty());
    EXPECT_EQ(changed, (TRect{0, 12, 20, 13}));
}

struct OutlineCase {
    const char* what;
    int l, t, r, b;  // corners as the caller gives them: any order
    Pixels pixels;
};

TEST_F(CanvasTest, RectangleOutlineLeavesOutRightColumnAndBottomRowAndDrawsEachPixelOnce) {
    // For corners (2, 3) and (6, 6), this is columns 2 to 5 on rows 3 and 5, with only columns 2
    // and 5 on row 4.
    const Pixels box = {{2, 3}, {3, 3}, {4, 3}, {5, 3}, {2, 4}, {5, 4}, {2, 5}, {3, 5}, {4, 5}, {5, 5}};
    // The corners are normalised first. For example, the last case spans x -3 to 2 and y 17 to 24.
    // Of that, only the top row's x 0 to 2 and the right column x 2 at y 18 and 19 lie on the
    // surface.
    const OutlineCase cases[] = {
        {"top-left to bottom-right", 2, 3, 6, 6, box},
        {"bottom-right to top-left", 6, 6, 2, 3, box},
        {"top-right to bottom-left", 6, 3, 2, 6, box},
        {"bottom-left to top-right", 2, 6, 6, 3, box},
        {"one column", 4, 2, 5, 6, {{4, 2}, {4, 3}, {4, 4}, {4, 5}}},
        {"one row", 7, 1, 3, 2, {{3, 1}, {4, 1}, {5, 1}, {6, 1}}},
        {"one pixel", 5, 5, 4, 4, {{4, 4}}},
        {"two by two", 1, 1, 3, 3, {{1, 1}, {2, 1}, {1, 2}, {2, 2}}},
        {"equal corners", 4, 4, 4, 4, {}},
        {"zero width", 4, 2, 4, 9, {}},
        {"zero height", 1, 8, 9, 8, {}},
        {"reaching past the surface", -3, 17, 3, 25, {{0, 17}, {1, 17}, {2, 17}, {2, 18}, {2, 19}}},
    };
    canvas.Pen.Mode = TPenMode::pmNot;
    // A clear brush leaves the inside untouched, so only outline pixels can change.
    canvas.Brush.Style = TBrushStyle::bsClear;
    for (const auto& k : cases) {
        SCOPED_TRACE(k.what);
        buf = PixelBuffer(20, 20);
        canvas.Rectangle(k.l, k.t, k.r, k.b);
        // Inverted exactly once: a pixel inverted twice within one outline would be white.
        EXPECT_EQ(Changed(buf), k.pixels);
        for (auto [x, y] : k.pixels) EXPECT_EQ(buf.at(x, y), 0u);
        canvas.Rectangle(k.l, k.t, k.r, k.b);
        EXPECT_EQ(Changed(buf), Pixels{}) << "drawing it again restores the picture";
    }
}

TEST_F(CanvasTest, RectangleFillsItsInsideWithASolidBrush) {
    canvas.Pen.Color = clBlack;
    canvas.Brush.Color = clRed;
    canvas.Rectangle(1, 1, 5, 4);
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 7; ++x) {
            // The black pen draws x 1 to 4 on rows 1 and 3, plus x 1 and x 4 on row 2. The red
            // brush fills only x 2 and 3 on row 2. From x 5 and y 4 onward everything stays white.
            const bool outline = (x >= 1 && x <= 4 && (y == 1 || y == 3)) || ((x == 1 || x == 4) && y == 2);
            const bool inside = (x == 2 || x == 3) && y == 2;
            EXPECT_EQ(buf.at(x, y), outline ? 0x000000u : inside ? 0xFF0000u : kWhite) << x << "," << y;
        }
}

TEST_F(CanvasTest, FillAndFrameUseTheBrushAndHonourOriginAndClip) {
    canvas.Brush.Color = clLime;
    // The rectangle is clipped to the surface, leaving x 0 to 2 on rows 18 and 19.
    canvas.FillRect({-5, 18, 3, 30});
    Pixels expected;
    for (int y = 18; y < 20; ++y)
        for (int x = 0; x < 3; ++x) expected.insert({x, y});
    EXPECT_EQ(Changed(buf), expected);

    buf = PixelBuffer(20, 20);
    // The origin (3, 2) moves the fill to {3, 2, 13, 12} on the surface. The expected pixels equal
    // the clip exactly, so the clip is given in surface coordinates and cuts the fill down to {4,
    // 4, 8, 7}.
    canvas.SetOrigin(3, 2);
    canvas.SetClip({4, 4, 8, 7});
    canvas.FillRect({0, 0, 10, 10});
    expected.clear();
    for (int y = 4; y < 7; ++y)
        for (int x = 4; x < 8; ++x) expected.insert({x, y});
    EXPECT_EQ(Changed(buf), expected);
    EXPECT_EQ(buf.at(4, 4), 0x00FF00u);

    buf = PixelBuffer(20, 20);
    canvas.SetClip({0, 0, 20, 20});
    canvas.FrameRect({0, 0, 3, 3});  // at (3, 2) on the surface
    // This is a one-pixel frame in the brush colour round (4, 3), which stays untouched.
    EXPECT_EQ(Changed(buf), (Pixels{{3, 2}, {4, 2}, {5, 2}, {3, 3}, {5, 3}, {3, 4}, {4, 4}, {5, 4}}));

    buf = PixelBuffer(20, 20);
    canvas.Brush.Style = TBrushStyle::bsClear;
    // A clear brush makes FillRect draw nothing.
    canvas.FillRect({0, 0, 10, 10});
    EXPECT_EQ(Changed(buf), Pixels{});
}

TEST_F(CanvasTest, LinesAndOutlinesAreClippedAndShiftedByTheOrigin) {
    // The origin puts the line at (10, 10) to (15, 10) on the surface. The clip's right edge at 12
    // cuts it to x 10 and 11, which shows that the clip is in surface coordinates.
    canvas.SetOrigin(10, 10);
    canvas.SetClip({0, 0, 12, 20});
    canvas.MoveTo(0, 0);
    canvas.LineTo(5, 0);
    EXPECT_EQ(Changed(buf), (Pixels{{10, 10}, {11, 10}}));
}

TEST_F(CanvasTest, FocusRectangleIsDottedAndRestoredByASecondCall) {
    PixelBuffer original = Numbered(20, 20);
    buf = original;
    // The rectangle {2, 2, 9, 6} covers x 2 to 8 and y 2 to 5. Any changed pixel must be an
    // inversion lying on that border.
    canvas.DrawFocusRect({2, 2, 9, 6});
    Pixels flipped;
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 20; ++x)
            if (buf.at(x, y) != original.at(x, y)) {
                EXPECT_EQ(buf.at(x, y), original.at(x, y) ^ 0xFFFFFF);
                flipped.insert({x, y});
            }
    EXPECT_TRUE(flipped.contains({2, 2}));
    EXPECT_FALSE(flipped.contains({3, 2}));  // dotted
    EXPECT_TRUE(flipped.contains({8, 4}));   // the right column is inside the rectangle
    EXPECT_FALSE(flipped.contains({4, 4}));  // inside is untouched
    for (auto [x, y] : flipped) EXPECT_TRUE(x == 2 || x == 8 || y == 2 || y == 5);
    // The same call inverts the same dots again, which restores every pixel.
    canvas.DrawFocusRect({2, 2, 9, 6});
    EXPECT_EQ(buf.pixels, original.pixels);
}

TEST_F(CanvasTest, TextIsDrawnInTheFontColourOnATransparentBackground) {
    // A non-white background lets changes be seen against 0x123456. The lime brush would show up
    // if text painted its background.
    buf = PixelBuffer(60, 30, 0x123456);
    canvas.Font.Color = clRed;
    canvas.Brush.Color = clLime;
    canvas.TextOut(4, 3, "Hi");
    // Every changed pixel must lie in the box that starts at the text origin and measures
    // TextWidth by TextHeight.
    const TRect box{4, 3, 4 + canvas.TextWidth("Hi"), 3 + canvas.TextHeight("Hi")};
    const Pixels drawn = Changed(buf, 0x123456);
    ASSERT_FALSE(drawn.empty());
    bool red = false;
    for (auto [x, y] : drawn) {
        EXPECT_TRUE(box.Contains({x, y})) << x << "," << y;
        EXPECT_NE(buf.at(x, y), 0x00FF00u) << "no brush background";
        red = red || buf.at(x, y) == 0xFF0000u;
    }
    EXPECT_TRUE(red);
    // Fewer changed pixels than the box holds shows that only glyph pixels are drawn, not a filled
    // box.
    EXPECT_LT(drawn.size(), static_cast<std::size_t>(box.Width() * box.Height()));

    buf = PixelBuffer(60, 30, 0x123456);
    // The text starts at y 3, so a clip ending at y 5 must cut it there.
    canvas.SetClip({0, 0, 60, 5});
    canvas.TextOut(4, 3, "Hi");
    for (auto [x, y] : Changed(buf, 0x123456)) EXPECT_LT(y, 5);
}

struct StretchCase {
    TRect src, dest;
    int num, den;  // destination pixels per source pixel
};

TEST_F(CanvasTest, CopyRectRepeatsOrDropsWholePixels) {
    PixelBuffer from = Numbered(80, 80);
    TCanvas source(&from);
    // The source widths are 64, 32, 16 and 8 into 64, then 64 into 32, giving ratios 1, 2, 4, 8
    // and 1/2.
    const StretchCase cases[] = {
        {{8, 4, 72, 68}, {0, 0, 64, 64}, 1, 1}, {{8, 4, 40, 36}, {0, 0, 64, 64}, 2, 1},
        {{8, 4, 24, 20}, {0, 0, 64, 64}, 4, 1}, {{8, 4, 16, 12}, {0, 0, 64, 64}, 8, 1},
        {{0, 0, 64, 64}, {0, 0, 32, 32}, 1, 2},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(testing::Message() << k.num << "/" << k.den);
        PixelBuffer view(64, 64, kWhite);
        TCanvas dest(&view);
        dest.CopyRect(k.dest, source, k.src);
        for (int y = 0; y < 64; ++y)
            for (int x = 0; x < 64; ++x) {
                // Only the 1/2 case leaves part of the view outside the destination, and that part
                // stays white.
                const bool inside = x < k.dest.right && y < k.dest.bottom;
                const std::uint32_t expected =
                    inside ? from.at(k.src.left + x * k.den / k.num, k.src.top + y * k.den / k.num) : kWhite;
                ASSERT_EQ(view.at(x, y), expected) << x << "," << y;
            }
    }
}

TEST_F(CanvasTest, CopyRectClipsTheDestinationAndBlackensSourceOutsideItsSurface) {
    PixelBuffer from = Numbered(10, 10);
    TCanvas source(&from);
    PixelBuffer view(8, 8, kWhite);
    TCanvas dest(&view);
    dest.SetClip({0, 0, 8, 4});
    // Source and destination are both 8 by 8, so the copy is 1:1 and destination x reads source x
    // + 8. The clip keeps rows 0 to 3, and the destination's right edge at 6 keeps x 0 to 5.
    // Source columns 10 to 13 lie past the 10-wide surface and arrive as 0.
    dest.CopyRect({-2, 0, 6, 8}, source, {6, 0, 14, 8});
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) {
            const int sx = x + 2 + 6;
            const std::uint32_t expected = y >= 4 || x >= 6 ? kWhite : sx < 10 ? from.at(sx, y) : 0u;
            EXPECT_EQ(view.at(x, y), expected) << x << "," << y;
        }
}

TEST_F(CanvasTest, CopyRectWithinOneSurfaceReadsTheOldPixels) {
    buf = Numbered(20, 20);
    const PixelBuffer original = buf;
    // This shifts row 0 right by one within the same buffer. Each pixel must get its left
    // neighbour's old value, not one that was already overwritten.
    canvas.CopyRect({1, 0, 11, 1}, canvas, {0, 0, 10, 1});
    for (int x = 1; x < 11; ++x) EXPECT_EQ(buf.at(x, 0), original.at(x - 1, 0));
    // A 10 by 4 source is doubled into rows 2 to 9, which overlap source rows 2 to 5.
    canvas.CopyRect({0, 2, 20, 10}, canvas, {0, 2, 10, 6});  // enlarged onto itself
    for (int y = 2; y < 10; ++y)
        for (int x = 0; x < 20; ++x) EXPECT_EQ(buf.at(x, y), original.at(x / 2, 2 + (y - 2) / 2));
}

TEST_F(CanvasTest, CopyRectFromTheScreen) {
    PixelBuffer& wall = desktop.Wallpaper();
    for (int y = 0; y < wall.height; ++y)
        for (int x = 0; x < wall.width; ++x) wall.at(x, y) = static_cast<std::uint32_t>((x * 7 + y * 131) & 0xFFFFFF);
    auto dc = desktop.GetDC();
    ASSERT_TRUE(dc);
    TCanvas screen(dc.get());

    // 1:1, the whole display, as a freeze does.
    PixelBuffer frozen(200, 100, kWhite);
    TCanvas(&frozen).CopyRect({0, 0, 200, 100}, screen, {0, 0, 200, 100});
    // The copy must match the desktop's own screenshot pixel for pixel.
    EXPECT_EQ(frozen.pixels, desktop.Screenshot().pixels);

    // 8x around a point: each screen pixel an 8x8 square, the point's at (32, 32).
    PixelBuffer view(64, 64, kWhite);
    TCanvas magnifier(&view);
    // The 8 by 8 source around (50, 60) fills 64 by 64, so view (x, y) shows screen (46 + x / 8,
    // 56 + y / 8). For example, (32, 32) shows (50, 60).
    magnifier.CopyRect({0, 0, 64, 64}, screen, {50 - 4, 60 - 4, 50 + 4, 60 + 4});
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) ASSERT_EQ(view.at(x, y), desktop.ScreenPixel(46 + x / 8, 56 + y / 8));
    EXPECT_EQ(view.at(32, 32), desktop.ScreenPixel(50, 60));

    // Past the screen's corner the built-in backend gives black.
    magnifier.CopyRect({0, 0, 64, 64}, screen, {-16, -16, 16, 16});
    EXPECT_EQ(view.at(0, 0), 0u);
    EXPECT_EQ(view.at(31, 31), 0u);
    EXPECT_EQ(view.at(32, 32), desktop.ScreenPixel(0, 0));
    EXPECT_EQ(view.at(63, 63), desktop.ScreenPixel(15, 15));

    // 1:1 but clipped goes through the scratch copy.
    PixelBuffer part(10, 10, kWhite);
    TCanvas clipped(&part);
    clipped.SetClip({0, 0, 5, 10});
    // The copy is 1:1 from (20, 30), so part (4, 9) shows screen (24, 39). Column 5 lies outside
    // the clip and stays white.
    clipped.CopyRect({0, 0, 10, 10}, screen, {20, 30, 30, 40});
    EXPECT_EQ(part.at(4, 9), desktop.ScreenPixel(24, 39));
    EXPECT_EQ(part.at(5, 0), kWhite);
}

TEST_F(CanvasTest, ACanvasWithoutPixelsDoesNotAllowDrawing) {
    auto dc = desktop.GetDC();
    TCanvas none;
    TCanvas nullScreen(static_cast<plat::ScreenDC*>(nullptr));
    TCanvas screen(dc.get());
    // Only the fixture canvas has writable pixels here. none has no surface, nullScreen wraps a
    // null screen DC, and screen can only be read.
    const std::vector<std::function<void()>> refused = {
        [&] { none.LineTo(3, 3); },
        [&] { none.Rectangle(0, 0, 3, 3); },
        [&] {
            none.FillRect({0, 0, 3, 3});
        },
        [&] { none.TextOut(0, 0, "x"); },
        [&] { none.SetPixel(0, 0, clRed); },
        [&] {
            none.CopyRect({0, 0, 3, 3}, canvas, {0, 0, 3, 3});
        },
        [&] { screen.LineTo(3, 3); },  // the screen is only a source
        [&] {
            canvas.CopyRect({0, 0, 3, 3}, nullScreen, {0, 0, 3, 3});
        },
        [&] {
            canvas.CopyRect({0, 0, 3, 3}, none, {0, 0, 3, 3});
        },
    };
    // Each refused operation must throw EInvalidOperation with this exact message. A call that
    // returns normally is reported by its index.
    for (std::size_t i = 0; i < refused.size(); ++i) {
        try {
            refused[i]();
            ADD_FAILURE() << "case " << i << " drew";
        } catch (const EInvalidOperation& e) {
            EXPECT_STREQ(e.what(), "Canvas does not allow drawing") << i;
        }
    }
    // Even the copies aimed at the fixture canvas must have left its buffer untouched.
    EXPECT_EQ(Changed(buf), Pixels{});
}

TEST_F(CanvasTest, OnChangeFollowsEveryDrawingOperationButNotAMove) {
    PixelBuffer other = Numbered(4, 4);
    TCanvas source(&other);
    TBitmap small;
    // A 2 by 2 bitmap gives Draw something to draw.
    small.SetSize(2, 2);
    ChangeCounter counter;
    canvas.SetObserver(&counter);
    int& changes = counter.changes;
    const std::vector<std::function<void()>> ops = {
        [&] { canvas.LineTo(5, 5); },
        [&] { canvas.Rectangle(0, 0, 4, 4); },
        [&] {
            canvas.FillRect({0, 0, 2, 2});
        },
        [&] {
            canvas.FrameRect({0, 0, 4, 4});
        },
        [&] {
            canvas.DrawFocusRect({0, 0, 4, 4});
        },
        [&] { canvas.TextOut(1, 1, "a"); },
        [&] {
            canvas.CopyRect({0, 0, 4, 4}, source, {0, 0, 4, 4});
        },
        [&] { canvas.Draw(1, 1, small); },
        [&] { canvas.SetPixel(1, 1, clRed); },
    };
    for (std::size_t i = 0; i < ops.size(); ++i) {
        // The count is reset before each operation. Each operation must report exactly one change,
        // even Rectangle, which draws several runs.
        changes = 0;
        ops[i]();
        EXPECT_EQ(changes, 1) << "operation " << i;
    }
    changes = 0;
    canvas.MoveTo(2, 2);
    EXPECT_EQ(changes, 0);
}

TEST_F(CanvasTest, DrawSkipsTheTransparentValueAndPixelsReadBackAsColours) {
    TBitmap glyph;
    glyph.SetSize(3, 1);
    glyph.MutablePixels().pixels = {0xFF0000, 0x00FF00, 0x0000FF};
    // The glyph is drawn at x 18 on a 20-wide surface. Its third pixel falls off at x 20, and its
    // second equals the transparent value and is skipped, so (19, 4) stays white.
    canvas.Draw(18, 4, glyph, 0x00FF00);
    EXPECT_EQ(buf.at(18, 4), 0xFF0000u);
    EXPECT_EQ(buf.at(19, 4), kWhite);
    // GetPixel answers in TColor, so buffer 0xFF0000 reads back as clRed. A point off the surface
    // reads as clBlack.
    EXPECT_EQ(canvas.GetPixel(18, 4), clRed);
    EXPECT_EQ(canvas.GetPixel(-1, 4), clBlack);
    canvas.SetPixel(0, 0, clNavy);
    EXPECT_EQ(buf.at(0, 0), 0x000080u);
}

TEST(ColorToPixel, PlainAndSystemColours) {
    const struct {
        TColor color;
        std::uint32_t pixel;
    } cases[] = {
        {clRed, 0xFF0000},           {static_cast<TColor>(0x00563412), 0x123456},
        {clWindow, 0xFFFFFF},        {clWindowText, 0x000000},
        {clBtnFace, 0xD4D0C8},       {clBtnShadow, 0x808080},
        {clBtnHighlight, 0xFFFFFF},  {cl3DDkShadow, 0x404040},
        {clHighlight, 0x0A246A},     {clInfoBk, 0xFFFFE1},
        {clBackground, 0x3A6EA5},    {SystemColor(30), 0xD4D0C8},                  // menu bar, the last of the table
        {SystemColor(31), 0x000000}, {static_cast<TColor>(0xFFFFFFFF), 0x000000},  // an unreadable pixel on the swatch
    };
    for (const auto& k : cases) EXPECT_EQ(ColorToPixel(k.color), k.pixel) << std::hex << k.color;
}
