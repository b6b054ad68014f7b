#include <algorithm>

#include "ProgramFixture.h"

using namespace plat;
using testing_support::Program;

namespace {

struct ProbeCase {
    const char* name;
    std::uint32_t rgb;                // painted under the pointer
    std::vector<std::string> values;  // the first four rows
};
void PrintTo(const ProbeCase& c, std::ostream* os) { *os << c.name; }

class Probe : public ::testing::TestWithParam<ProbeCase> {};

TEST_P(Probe, EveryRowAndTheSwatchComeFromTheOnePixelUnderThePointer) {
    const auto& c = GetParam();
    Program p;
    p.desk.FillWallpaper({0, 0, 400, 400}, c.rgb);
    p.desk.MovePointer(123, 234);
    p.Pump(100);
    auto expected = c.values;
    expected.push_back("123,234");
    EXPECT_EQ(p.Values(), expected);
    EXPECT_EQ(ui::FrmMain->Shape1->BrushColor(), static_cast<vcl::TColor>(PixelToColorRef(c.rgb)));
}

INSTANTIATE_TEST_SUITE_P(
    Colours, Probe,
    ::testing::Values(ProbeCase{"red", 0xFF0000, {"#FF0000", "clRed", "255,0,0", "clRed"}},
                      ProbeCase{"unnamed", 0x123456, {"#123456", "", "18,52,86", "$00563412"}},
                      ProbeCase{"money_green", 0xC0DCC0, {"#C0DCC0", "clMoneyGreen", "192,220,192", "clMoneyGreen"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Probe, ReadsTheMainWindowsOwnPixels) {
    Program p;
    p.Pump(100);
    TPoint over = p.OnScreen(ui::FrmMain->F11, 13, 12);  // blue key label, below and right of its text
    p.desk.MovePointer(over.x, over.y);
    p.Pump(100);
    EXPECT_EQ(p.Values()[0], "#42ADFF");
    EXPECT_EQ(p.Values()[3], "$00FFAD42");
}

TEST(Probe, NegativePositionsKeepTheirSign) {
    Program p;
    p.desk.MovePointer(-5, 0);
    p.Pump(100);
    EXPECT_EQ(p.Values()[4], "-5,0");
}

TEST(Probe, AnUnreadablePointerMeansThePointZeroZeroForEverything) {
    Program p;
    p.desk.FillWallpaper({0, 0, 1, 1}, 0x0000FF);
    p.desk.MovePointer(500, 300);
    p.desk.SetPointerReadable(false);
    p.Pump(100);
    EXPECT_EQ(p.Values(), (std::vector<std::string>{"#0000FF", "clBlue", "0,0,255", "clBlue", "0,0"}));
}

TEST(Probe, AnUnreadablePixelIsFormattedAsAllOnes) {
    Program p;
    p.desk.MovePointer(500, 300);
    p.desk.SetPixelsReadable(false);
    p.Pump(100);
    EXPECT_EQ(p.Values(), (std::vector<std::string>{"#FFFFFF", "", "255,255,255", "$FFFFFFFF", "500,300"}));
    // A fill colour with the top bit set is system colour 255, which the table does not have.
    EXPECT_EQ(vcl::ColorToPixel(ui::FrmMain->Shape1->BrushColor()), 0x000000u);
}

TEST(Probe, ValuesKeepChangingWhileTheMainWindowIsHidden) {
    Program p;
    ui::FrmMain->Hide();
    p.desk.MovePointer(40, 50);
    p.Pump(100);
    EXPECT_EQ(p.Values()[4], "40,50");
    ui::FrmMain->Show();
    p.desk.MovePointer(41, 52);
    p.Pump(100);
    EXPECT_EQ(p.Values()[4], "41,52");
}

TEST(Probe, ASteadyPointerCausesNoPresentAfterTheFirstTick) {
    Program p;
    p.desk.FillWallpaper({0, 0, 600, 600}, 0x808080);
    p.desk.MovePointer(300, 300);
    p.Pump(200);
    HWND main = ui::FrmMain->Handle();
    int before = p.desk.PresentCount(main);
    p.Pump(2000);
    EXPECT_EQ(p.desk.PresentCount(main), before);

    p.desk.MovePointer(301, 300);  // only the position row changes
    p.Pump(100);
    EXPECT_GT(p.desk.PresentCount(main), before);
}

// Each screen pixel gets its own colour, so any misplaced pixel in the view shows.
std::uint32_t Pattern(int x, int y) {
    return static_cast<std::uint32_t>((x * 37 + y * 101) & 0xFF) << 16 | (x & 0xFF) << 8 | (y & 0xFF);
}

void PaintPattern(VirtualDesktop& desk) {
    PixelBuffer& w = desk.Wallpaper();
    for (int y = 0; y < w.height; ++y)
        for (int x = 0; x < w.width; ++x) w.at(x, y) = Pattern(x, y);
}

struct ZoomCase {
    int radio;  // 1..4
    int k;      // half-size of the screen square
};
void PrintTo(const ZoomCase& c, std::ostream* os) { *os << "RadioButton" << c.radio << ", square of " << 2 * c.k; }

class Magnifier : public ::testing::TestWithParam<ZoomCase> {};

TEST_P(Magnifier, TheViewIsTheSquareAroundThePointerEnlargedByRepeatingPixels) {
    const auto& c = GetParam();
    Program p;
    PaintPattern(p.desk);
    vcl::TRadioButton* radios[] = {ui::FrmMain->RadioButton1, ui::FrmMain->RadioButton2, ui::FrmMain->RadioButton3,
                                   ui::FrmMain->RadioButton4};
    p.ClickOn(radios[c.radio - 1]);
    ASSERT_TRUE(radios[c.radio - 1]->Checked());
    const int px = 300, py = 200;
    p.desk.MovePointer(px, py);
    p.Pump(100);

    const PixelBuffer& view = ui::FrmMain->Image1->Picture.Graphic()->Pixels();
    ASSERT_EQ(view.width, 64);
    ASSERT_EQ(view.height, 64);
    int zoom = 64 / (2 * c.k);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x)
            ASSERT_EQ(view.at(x, y), Pattern(px - c.k + x / zoom, py - c.k + y / zoom)) << x << "," << y;
    // The pointer's pixel is the block whose top-left corner is at (32, 32).
    EXPECT_EQ(view.at(32, 32), Pattern(px, py));

    // What the user sees: the view inside the frame, the red "+" drawn over it.
    TPoint corner = p.OnScreen(ui::FrmMain->Image1, 0, 0);
    EXPECT_EQ(p.desk.ScreenPixel(corner.x + 3, corner.y + 60), Pattern(px - c.k + 3 / zoom, py - c.k + 60 / zoom));
    EXPECT_EQ(p.desk.ScreenPixel(corner.x - 1, corner.y - 1), 0x000000u);  // Shape2's outline
}

INSTANTIATE_TEST_SUITE_P(Zooms, Magnifier,
                         ::testing::Values(ZoomCase{1, 32}, ZoomCase{2, 16}, ZoomCase{3, 8}, ZoomCase{4, 4}),
                         [](const auto& info) { return std::to_string(64 / info.param.k / 2) + "x"; });

// Scaled by a fraction (144 dpi: text height 20, a 98-pixel view) or a whole factor, each screen
// pixel is a block of whole pixels, all of one size, and the pointer's starts at the middle.
TEST(Magnifier, AScaledViewHasEqualWholePixelBlocksAndThePointerInTheMiddle) {
    const struct {
        int textHeight, radio, block;
    } cases[] = {
        {20, 1, 1}, {20, 2, 3}, {20, 3, 6}, {20, 4, 12}, {26, 1, 2}, {26, 4, 16},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("text height " + std::to_string(c.textHeight) + ", RadioButton" + std::to_string(c.radio));
        Program p(testing_support::TextHeight(c.textHeight));
        PaintPattern(p.desk);
        vcl::TRadioButton* radios[] = {ui::FrmMain->RadioButton1, ui::FrmMain->RadioButton2, ui::FrmMain->RadioButton3,
                                       ui::FrmMain->RadioButton4};
        p.ClickOn(radios[c.radio - 1]);
        const int px = 300, py = 200;
        p.desk.MovePointer(px, py);
        p.Pump(100);
        const PixelBuffer& view = ui::FrmMain->Image1->Picture.Graphic()->Pixels();
        const int mid = view.width / 2;
        auto at = [&](int v) { return v >= mid ? (v - mid) / c.block : -((mid - v + c.block - 1) / c.block); };
        for (int y = 0; y < view.height; ++y)
            for (int x = 0; x < view.width; ++x)
                ASSERT_EQ(view.at(x, y), Pattern(px + at(x), py + at(y))) << x << "," << y;
        EXPECT_EQ(view.at(mid, mid), Pattern(px, py));
        EXPECT_EQ(view.at(mid - 1, mid - 1), Pattern(px - 1, py - 1));
    }
}

TEST(Magnifier, NearTheScreensCornerTheOutsideIsBlackAndThePointerStaysCentred) {
    Program p;
    PaintPattern(p.desk);
    p.desk.MovePointer(2, 1);
    p.Pump(100);
    const PixelBuffer& view = ui::FrmMain->Image1->Picture.Graphic()->Pixels();
    EXPECT_EQ(view.at(32, 32), Pattern(2, 1));
    EXPECT_EQ(view.at(30, 31), Pattern(0, 0));
    EXPECT_EQ(view.at(29, 31), 0x000000u);
    EXPECT_EQ(view.at(30, 30), 0x000000u);
}

TEST(Magnifier, AZoomChangeShowsAtTheNextTick) {
    Program p;
    PaintPattern(p.desk);
    p.desk.MovePointer(300, 200);
    p.Pump(100);
    const auto& view = [] { return ui::FrmMain->Image1->Picture.Graphic()->Pixels(); };
    EXPECT_NE(view().at(1, 0), view().at(0, 0));
    ui::FrmMain->RadioButton4->SetChecked(true);
    EXPECT_NE(view().at(1, 0), view().at(0, 0));  // nothing until the tick
    p.Pump(100);
    EXPECT_EQ(view().at(7, 7), view().at(0, 0));
    EXPECT_EQ(view().at(0, 0), Pattern(296, 196));
}

// The red "+" over the view: its strokes cross on the pointer's pixel, the block that starts at
// the view's middle at every zoom (the view's own test shows that), also when the window is
// scaled.
class MagnifierMark : public ::testing::TestWithParam<int> {};

TEST_P(MagnifierMark, TheStrokesCrossOnThePointersPixel) {
    Program p(testing_support::TextHeight(GetParam()));
    p.desk.FillWallpaper({0, 0, 1024, 768}, 0x808080);
    p.desk.MovePointer(300, 200);
    p.Pump(100);
    auto* f = ui::FrmMain;
    const int scale = GetParam() / 13;
    EXPECT_EQ(f->Label1->BoundsRect(), (TRect{33 * scale, 43 * scale, 42 * scale, 63 * scale}));
    const int w = f->Image1->Width(), h = f->Image1->Height();

    // Strong red per column and row of the view as the user sees it: the strokes' cores.
    const TPoint corner = p.OnScreen(f->Image1, 0, 0);
    std::vector<int> columns(static_cast<std::size_t>(w)), rows(static_cast<std::size_t>(h));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const std::uint32_t px = p.desk.ScreenPixel(corner.x + x, corner.y + y);
            if ((px >> 16) >= 0xE0 && ((px >> 8) & 0xFF) <= 0x30 && (px & 0xFF) <= 0x30) ++columns[x], ++rows[y];
        }
    EXPECT_EQ(columns[static_cast<std::size_t>(w / 2)], *std::max_element(columns.begin(), columns.end()));
    EXPECT_EQ(rows[static_cast<std::size_t>(h / 2)], *std::max_element(rows.begin(), rows.end()));
    EXPECT_GE(rows[static_cast<std::size_t>(h / 2)], 5 * scale);
    EXPECT_GE(columns[static_cast<std::size_t>(w / 2)], 5 * scale);
    EXPECT_EQ(p.desk.ScreenPixel(corner.x + w / 2, corner.y + h / 2), 0xFF0000u);
}

INSTANTIATE_TEST_SUITE_P(TextHeights, MagnifierMark, ::testing::Values(13, 26),
                         [](const auto& info) { return "TextHeight" + std::to_string(info.param); });

}  // namespace
