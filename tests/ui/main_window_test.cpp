/*
 * Exercises the main window on a simulated desktop: its placement against the work area and frame
 * sizes, its response to a display change, the stay-on-top switch, keyboard navigation, hint
 * tooltips, behaviour on a desktop that restricts placement, stacking and screen reading, closing,
 * and scaling by text height. Each test builds its own Program, sometimes from a
 * VirtualDesktop::Config. It then drives the desktop with pointer moves, key presses and posted
 * messages, and calls Pump to let time and messages run before checking geometry, control state or
 * visible tooltips.
 */
#include "ProgramFixture.h"
#include "color/ColorNotations.h"

using namespace plat;
using testing_support::Program;

namespace {

struct PlacementCase {
    const char* name;
    TRect workArea;
    // Frame thickness per side as left, top, right, bottom; it is added to the 237 by 114 client
    // area to give the outer size.
    TRect frame;
};
void PrintTo(const PlacementCase& c, std::ostream* os) { *os << c.name; }

class Placement : public ::testing::TestWithParam<PlacementCase> {};

TEST_P(Placement, OuterFrameTouchesTheWorkAreasRightAndBottom) {
    const auto& c = GetParam();
    VirtualDesktop::Config cfg;
    cfg.workArea = c.workArea;
    cfg.frame = c.frame;
    Program p(cfg);
    HWND h = ui::FrmMain->Handle();
    TRect outer = p.desk.GetWindowRect(h);
    EXPECT_EQ(outer.right, c.workArea.right);
    EXPECT_EQ(outer.bottom, c.workArea.bottom);
    // Worked example: the bottom case has frame {3, 22, 3, 3}, so the outer size is 237+3+3 = 243
    // wide and 114+22+3 = 139 high, ending at 1024 and 738.
    EXPECT_EQ(outer.Width(), 237 + c.frame.left + c.frame.right);
    EXPECT_EQ(outer.Height(), 114 + c.frame.top + c.frame.bottom);
    EXPECT_EQ(p.desk.GetClientRect(h), (TRect{0, 0, 237, 114}));
    EXPECT_TRUE(p.desk.IsWindowVisible(h));
    EXPECT_EQ(p.desk.WindowTitle(h), "Tintorel");
}

// The cases remove 30 units at the bottom, 60 at the right, nothing, and part of the top and left,
// so placement has to follow the work area's right and bottom edges rather than the screen size.
INSTANTIATE_TEST_SUITE_P(TaskBar, Placement,
                         ::testing::Values(PlacementCase{"bottom", {0, 0, 1024, 738}, {3, 22, 3, 3}},
                                           PlacementCase{"right", {0, 0, 964, 768}, {4, 30, 4, 4}},
                                           PlacementCase{"none_frameless", {0, 0, 1024, 768}, {0, 0, 0, 0}},
                                           PlacementCase{"top_and_left", {60, 28, 1024, 768}, {3, 22, 3, 3}}),
                         [](const auto& info) { return std::string(info.param.name); });

struct DisplayChangeCase {
    const char* name;
    TPoint movedTo;  // where the user left the window's outer top-left
    TRect workArea;  // after the change
    bool back;       // whether the window goes back to the corner
};
void PrintTo(const DisplayChangeCase& c, std::ostream* os) { *os << c.name; }

class DisplayChange : public ::testing::TestWithParam<DisplayChangeCase> {};

TEST_P(DisplayChange, AWindowOutOfTheNewWorkAreaGoesBackToItsCorner) {
    const auto& c = GetParam();
    Program p;
    HWND h = ui::FrmMain->Handle();
    const TRect before = p.desk.GetWindowRect(h);
    // SWP_NOSIZE makes the zero width and height be ignored and SWP_NOZORDER keeps the stacking,
    // so only the outer top-left moves.
    p.desk.SetWindowPos(h, 0, c.movedTo.x, c.movedTo.y, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    p.desk.ChangeDisplay(c.workArea);
    p.Pump(0);
    const TRect outer = p.desk.GetWindowRect(h);
    EXPECT_EQ(outer.Width(), before.Width());
    // A window still wholly inside the new work area keeps the user's position; any other goes
    // back to the bottom-right corner at its old width.
    if (c.back) {
        EXPECT_EQ(outer.right, c.workArea.right);
        EXPECT_EQ(outer.bottom, c.workArea.bottom);
    } else {
        EXPECT_EQ((TPoint{outer.left, outer.top}), c.movedTo);
    }
}

// With an 800 by 600 work area, a window left at 700,500 overhangs the right and bottom edges and
// returns, while one at 100,100 fits and stays.
INSTANTIATE_TEST_SUITE_P(
    MainWindow, DisplayChange,
    ::testing::Values(DisplayChangeCase{"SmallerScreenLeavesItOutside", {900, 680}, {0, 0, 800, 600}, true},
                      DisplayChangeCase{"PartlyOutside", {700, 500}, {0, 0, 800, 600}, true},
                      DisplayChangeCase{"AboveAndLeftOfANewWorkArea", {0, 0}, {100, 50, 1024, 768}, true},
                      DisplayChangeCase{"WhollyInsideStaysPut", {100, 100}, {0, 0, 800, 600}, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(StayOnTop, TheSwitchDecidesWhetherAForeignWindowCanCoverTheMainWindow) {
    Program p;
    HWND main = ui::FrmMain->Handle();
    EXPECT_TRUE(p.desk.IsTopmost(main));
    EXPECT_TRUE(ui::FrmMain->onTopCheck->Checked());

    TRect outer = p.desk.GetWindowRect(main);
    // The foreign window covers the main window's whole outer rectangle and reaches 50 further up
    // and left, so a point inside GroupBox1 lies under both and WindowAt shows which one is on
    // top.
    HWND foreign = p.desk.AddForeignWindow({outer.left - 50, outer.top - 50, outer.right, outer.bottom}, 0x00336699);
    p.desk.BringToFront(foreign);
    TPoint inside = p.OnScreen(ui::FrmMain->GroupBox1);
    EXPECT_EQ(p.desk.WindowAt(inside.x, inside.y), main);

    // Unchecking the switch drops topmost, so the foreign window brought to front now covers that
    // point.
    p.ClickOn(ui::FrmMain->onTopCheck);
    EXPECT_FALSE(ui::FrmMain->onTopCheck->Checked());
    EXPECT_FALSE(p.desk.IsTopmost(main));
    p.desk.BringToFront(foreign);
    EXPECT_EQ(p.desk.WindowAt(inside.x, inside.y), foreign);

    // Activating returns the keyboard to the main window, so Space toggles the check box that kept
    // the focus after the click.
    p.desk.Activate(main);
    p.desk.Press(VK_SPACE);  // the check box still has the focus
    p.Pump(0);
    EXPECT_TRUE(ui::FrmMain->onTopCheck->Checked());
    EXPECT_TRUE(p.desk.IsTopmost(main));
    EXPECT_EQ(p.desk.WindowAt(inside.x, inside.y), main);
}

TEST(Keyboard, TabVisitsTheCheckBoxAndOnlyTheCheckedRadioButtonArrowsMoveTheCheck) {
    Program p;
    auto* f = ui::FrmMain;
    EXPECT_EQ(f->ActiveControl(), f->onTopCheck);
    // Tab reaches only the checked radio button of the group; the unchecked ones are skipped.
    p.desk.Press(VK_TAB);
    p.Pump(0);
    EXPECT_EQ(f->ActiveControl(), f->RadioButton1);
    p.desk.Press(VK_DOWN);
    p.Pump(0);
    EXPECT_TRUE(f->RadioButton2->Checked());
    EXPECT_FALSE(f->RadioButton1->Checked());
    EXPECT_EQ(f->ActiveControl(), f->RadioButton2);
    p.desk.Press(VK_UP);
    p.desk.Press(VK_UP);  // wraps round to the last one
    p.Pump(0);
    EXPECT_TRUE(f->RadioButton4->Checked());
    // From the radio group Tab goes back to the check box, and Shift+Tab returns to whichever
    // radio button is checked now, RadioButton4.
    p.desk.Press(VK_TAB);
    p.Pump(0);
    EXPECT_EQ(f->ActiveControl(), f->onTopCheck);
    p.desk.Press(VK_TAB, {.shift = true});
    p.Pump(0);
    EXPECT_EQ(f->ActiveControl(), f->RadioButton4);
}

TEST(Hints, HoveringAButtonShowsItsHintInATooltipAndLeavingHidesIt) {
    Program p;
    TPoint at = p.OnScreen(ui::FrmMain->SpeedButton2);
    p.desk.MovePointer(at.x, at.y);
    p.Pump(700);
    // Evaluated anew on each call, so it reports the tooltips visible at that moment.
    auto tooltips = [&] {
        std::vector<HWND> shown;
        for (HWND h : p.desk.OwnWindows())
            if (p.desk.Frame(h) == FrameKind::Tooltip && p.desk.IsWindowVisible(h)) shown.push_back(h);
        return shown;
    };
    ASSERT_EQ(tooltips().size(), 1u);
    HWND tip = tooltips().front();
    EXPECT_TRUE(p.desk.IsTopmost(tip));
    // The tooltip must not take the focus from the main window.
    EXPECT_NE(p.desk.GetFocus(), tip);
    TRect r = p.desk.GetWindowRect(tip);
    // The tooltip lies at or below the pointer's row.
    EXPECT_GE(r.top, at.y);
    p.desk.MovePointer(10, 10);
    p.Pump(100);
    EXPECT_TRUE(tooltips().empty());
}

// Once a hint is up, the next control's hint follows after the short pause, also when the
// pointer lands where the first hint's window was (it lies just below the pointer).
TEST(Hints, OnceAHintShowsTheNextControlsHintFollowsAfterTheShortPause) {
    // Labels are named by member pointers so one loop can run several pairs; straightDown keeps
    // the x so the pointer passes over where the first tooltip was drawn.
    struct Hop {
        vcl::TLabel* ui::TFrmMain::*from;
        vcl::TLabel* ui::TFrmMain::*to;
        bool straightDown;  // keeps the pointer's column
    };
    const Hop hops[] = {
        {&ui::TFrmMain::LblHtmlColor, &ui::TFrmMain::LblTextColor, true},
        {&ui::TFrmMain::LblRGBColor, &ui::TFrmMain::LblDelphiColor, true},
        {&ui::TFrmMain::LblHtmlColor, &ui::TFrmMain::F11, false},
    };
    for (const Hop& hop : hops) {
        // A fresh Program for each hop, so no tooltip or timer state carries over.
        Program p;
        auto* f = ui::FrmMain;
        SCOPED_TRACE((f->*hop.from)->Hint + " -> " + (f->*hop.to)->Hint);
        auto tooltip = [&]() -> HWND {
            for (HWND h : p.desk.OwnWindows())
                if (p.desk.Frame(h) == FrameKind::Tooltip && p.desk.IsWindowVisible(h)) return h;
            return 0;
        };
        TPoint from = p.OnScreen(f->*hop.from);
        p.desk.MovePointer(from.x, from.y);
        p.Pump(600);
        ASSERT_NE(tooltip(), 0u);
        TPoint to = p.OnScreen(f->*hop.to);
        if (hop.straightDown) to.x = from.x;
        p.desk.MovePointer(to.x, to.y);
        // At 30 units the first tooltip is gone and the next not yet shown; by 70 it is, which
        // places the short pause between 30 and 70.
        p.Pump(30);
        EXPECT_EQ(tooltip(), 0u) << "the first hint goes at once, the next one waits";
        p.Pump(40);
        ASSERT_NE(tooltip(), 0u);
        // The tooltip's top is 20 below the pointer's new position, showing it belongs to the
        // control now under the pointer.
        EXPECT_EQ(p.desk.GetWindowRect(tooltip()).top, to.y + 20) << "shown for the control under the pointer";
    }
}

// A desktop that keeps placement, stacking, the pointer and the screen to itself, as a
// Wayland compositor does.
VirtualDesktop::Config Restricted() {
    VirtualDesktop::Config config;
    // All four capabilities are off, so positioning, keeping above, reading the screen and
    // following the pointer everywhere are left to the desktop.
    config.caps = {.positionsWindows = false, .keepsAbove = false, .readsScreen = false, .pointerEverywhere = false};
    return config;
}

TEST(RestrictedDesktop, TheSwitchIsGreyedAndItsHintSaysTheDesktopDecides) {
    Program p(Restricted());
    auto* f = ui::FrmMain;
    EXPECT_FALSE(f->onTopCheck->Enabled());
    EXPECT_TRUE(f->onTopCheck->Checked());
    // Clicking the disabled switch must leave it checked.
    p.ClickOn(f->onTopCheck);
    EXPECT_TRUE(f->onTopCheck->Checked()) << "a greyed switch does not change";

    const struct {
        const vcl::TControl* control;
        const char* hint;
    } hints[] = {{f->onTopCheck, "由桌面决定窗口是否在最上层"}, {f->Image1, "桌面只让本程序在自己的窗口上取色"}};
    for (const auto& h : hints) {
        EXPECT_EQ(h.control->Hint, h.hint);
        // Moving to 1,1 and pumping first clears any earlier hint, so each control's tooltip is
        // counted on its own.
        p.desk.MovePointer(1, 1);
        p.Pump(100);
        const TPoint at = p.OnScreen(h.control, 5, 5);  // away from the magnifier's "+"
        p.desk.MovePointer(at.x, at.y);
        p.Pump(700);
        int shown = 0;
        // Each visible tooltip adds one through the bool's conversion to int.
        for (HWND w : p.desk.OwnWindows()) shown += p.desk.Frame(w) == FrameKind::Tooltip && p.desk.IsWindowVisible(w);
        EXPECT_EQ(shown, 1) << h.hint << ": the hint shows, greyed or not";
    }
}

TEST(RestrictedDesktop, TheProbeSeesOverTheProgramsOwnWindowAndNowhereElse) {
    Program p(Restricted());
    auto* f = ui::FrmMain;
    p.desk.FillWallpaper({0, 0, 400, 400}, 0x0000FF);
    p.desk.MovePointer(200, 200);
    p.Pump(100);
    EXPECT_EQ(p.Values(), (std::vector<std::string>{"#FFFFFF", "", "255,255,255", "$FFFFFFFF", "0,0"}))
        << "outside the program's windows nothing is known";

    // A point inside GroupBox1 is over the program's own window, where the position and pixel can
    // be read; the expected colour is computed from the same screen pixel.
    const TPoint over = p.OnScreen(f->GroupBox1, 2, 100);
    p.desk.MovePointer(over.x, over.y);
    p.Pump(100);
    EXPECT_EQ(f->LblPoint->Caption(), std::to_string(over.x) + "," + std::to_string(over.y));
    EXPECT_EQ(f->LblHtmlColor->Caption(), color::ColorToHtml(PixelToColorRef(p.desk.ScreenPixel(over.x, over.y))));
}

TEST(RestrictedDesktop, AWayToTheScreenLostWhileRunningShowsTheMagnifiersHint) {
    Program p;
    ASSERT_FALSE(ui::FrmMain->Image1->ShowHint);
    plat::Capabilities caps;
    // Only these two are switched off while running; the other fields keep their defaults, and the
    // switch is expected to stay enabled.
    caps.readsScreen = caps.pointerEverywhere = false;
    p.desk.ChangeCaps(caps);
    p.Pump(0);
    EXPECT_TRUE(ui::FrmMain->Image1->ShowHint);
    EXPECT_EQ(ui::FrmMain->Image1->Hint, "桌面只让本程序在自己的窗口上取色");
    EXPECT_TRUE(ui::FrmMain->onTopCheck->Enabled()) << "what the desktop still allows stays";
}

TEST(RestrictedDesktop, AnAllowingDesktopShowsNoneOfTheFallbacks) {
    Program p;
    EXPECT_TRUE(ui::FrmMain->onTopCheck->Enabled());
    EXPECT_FALSE(ui::FrmMain->Image1->ShowHint);
}

TEST(Closing, TheMainWindowsCloseEndsTheMessageLoop) {
    Program p;
    // The close is posted, not sent, so Pump has to run to deliver it; it must both terminate the
    // application and post a quit message.
    p.desk.PostMessage(ui::FrmMain->Handle(), WM_CLOSE, 0, 0);
    p.Pump(0);
    EXPECT_TRUE(p.app.Terminated());
    EXPECT_TRUE(p.desk.QuitPosted());
}

TEST(Closing, RunReturnsWhenTheUserClosesTheMainWindow) {
    VirtualDesktop desk;
    // The close is scheduled at 350 so the run call's own loop runs until then; the run then
    // returns 0, FrmMain is reset to null and none of the program's windows remain.
    desk.At(350, [&] { desk.PostMessage(ui::FrmMain->Handle(), WM_CLOSE, 0, 0); });
    EXPECT_EQ(app::RunTintorel(desk), 0);
    EXPECT_GE(desk.Now(), 350u);
    EXPECT_EQ(ui::FrmMain, nullptr);
    EXPECT_TRUE(desk.OwnWindows().empty());
}

TEST(Scaling, AtTextHeight16EveryWindowAndControlGrowsByTheRatio) {
    Program p(testing_support::TextHeight(16));
    auto* f = ui::FrmMain;
    // Worked example: 237 by 114 grows by 16/13, giving about 291.7 by 140.3, rounded to 292 by
    // 140.
    EXPECT_EQ(p.desk.GetClientRect(f->Handle()), (TRect{0, 0, 292, 140}));
    EXPECT_EQ(f->GroupBox1->BoundsRect(), (TRect{142, 0, 142 + 149, 138}));
    EXPECT_EQ(f->Image1->Width(), 79);
    EXPECT_EQ(f->LblHtmlColor->Font.Height, -14);
    TRect outer = p.desk.GetWindowRect(f->Handle());
    // The scaled window still ends at the default work area's bottom-right corner.
    EXPECT_EQ(outer.right, 1024);
    EXPECT_EQ(outer.bottom, 768);
}

}  // namespace
