/*
 * Drives the screen capture started from the main window's second speed button, on a wallpaper
 * painted with a pattern computed from each pixel's position. The click hides the main window, and
 * after a delay the overlay shows maximized over a frozen copy of the screen, with a crosshair
 * drawn by inverting pixels. The first press places a corner and moves the state from Tracking to
 * Dragging with an inverted band. The next press ends the selection: the cut-out goes to the
 * clipboard and into the main window's kept picture, and the overlay gives way to the main window.
 * Because the pattern is known, any frozen, kept or clipboard picture can be checked pixel by
 * pixel against its source rectangle. Further tests cover reversed and empty drags, giving up,
 * bitmap, screen and clipboard failures, and input reaching the hidden overlay.
 */
#include "ProgramFixture.h"

using namespace plat;
using testing_support::Program;
using Button = VirtualDesktop::Button;

namespace {

// Red mixes x and y while green and blue are the low bytes of x and y, so neighbouring pixels
// differ; for example (100, 50) gives 3700 + 5050 = 8750, 8750 & 0xFF = 0x2E, hence 0x2E6432. The
// value stays within 24 bits, so XOR with 0xFFFFFF is its inversion.
std::uint32_t Pattern(int x, int y) {
    return static_cast<std::uint32_t>((x * 37 + y * 101) & 0xFF) << 16 | (x & 0xFF) << 8 | (y & 0xFF);
}

struct Capture : ::testing::Test {
    Program p;

    // Before each test, the whole wallpaper gets the pattern, the pointer is put at a known point,
    // and 100 ms are run.
    void SetUp() override {
        PixelBuffer& w = p.desk.Wallpaper();
        for (int y = 0; y < w.height; ++y)
            for (int x = 0; x < w.width; ++x) w.at(x, y) = Pattern(x, y);
        p.desk.MovePointer(10, 10);
        p.Pump(100);
    }

    // The 150 ms pump passes the delay before the overlay shows; the first test sees it still
    // hidden at 50 ms.
    void StartCapture() {
        p.ClickOn(ui::FrmMain->SpeedButton2);
        p.Pump(150);
    }
    // Presses at one point with no time between them form a double-click, which
    // ADoubleClickAsTheFirstClick relies on.
    void Press(int x, int y, Button b = Button::Left) {
        p.desk.MouseDown(x, y, b);
        p.desk.MouseUp(x, y, b);
        p.Pump(0);
    }
    void Move(int x, int y) {
        p.desk.MovePointer(x, y);
        p.Pump(0);
    }
    // Frozen reads the overlay's picture and is only valid during a capture, since the graphic is
    // released when the capture ends.
    const PixelBuffer& Frozen() { return ui::FrmCutPic->Image1->Picture.Graphic()->Pixels(); }
    const vcl::TPicture& Kept() { return ui::FrmMain->Image2->Picture; }

    // True when pic equals the pattern of the rectangle starting at (left, top).
    static ::testing::AssertionResult ShowsPattern(const PixelBuffer& pic, int left, int top) {
        // The size of pic sets the rectangle checked, and the check stops at the first differing
        // pixel.
        for (int y = 0; y < pic.height; ++y)
            for (int x = 0; x < pic.width; ++x)
                if (pic.at(x, y) != Pattern(left + x, top + y))
                    return ::testing::AssertionFailure() << "pixel " << x << "," << y << " differs";
        return ::testing::AssertionSuccess();
    }
};

TEST_F(Capture, TheClickHidesBothWindowsAndTheOverlayAppearsAfterTheDelayWithTheCrosshairOn) {
    p.ClickOn(ui::FrmMain->SpeedButton2);
    EXPECT_FALSE(ui::FrmMain->Showing());
    EXPECT_FALSE(ui::FrmCutPic->Showing());
    p.Pump(50);
    EXPECT_FALSE(ui::FrmCutPic->Showing());
    p.Pump(100);
    ASSERT_TRUE(ui::FrmCutPic->Showing());
    EXPECT_TRUE(p.desk.IsMaximized(ui::FrmCutPic->Handle()));
    EXPECT_EQ(p.desk.GetWindowRect(ui::FrmCutPic->Handle()), (TRect{0, 0, 1024, 768}));
    EXPECT_EQ(ui::CurrentSelectionState(), ui::SelectionState::Tracking);
    EXPECT_EQ(ui::CrossX, -1);
    // The main window is absent from the frozen screen: it shows the wallpaper where it was.
    EXPECT_TRUE(ShowsPattern(Frozen(), 0, 0));
}

// All four instances span the same rectangle, (100, 50) to (300, 250), one for each drag
// direction.
struct CornerCase {
    TPoint first, second;
};
void PrintTo(const CornerCase& c, std::ostream* os) {
    *os << "(" << c.first.x << "," << c.first.y << ") to (" << c.second.x << "," << c.second.y << ")";
}

class Corners : public Capture, public ::testing::WithParamInterface<CornerCase> {};

TEST_P(Corners, EveryDragDirectionBetweenTheSameCornersGivesTheSameCutOut) {
    StartCapture();
    const auto& c = GetParam();
    // The moves are offset from the corners, so each corner comes from the press position, not
    // from the last move.
    Move(c.first.x + 7, c.first.y - 3);
    Press(c.first.x, c.first.y);
    Move(c.second.x - 9, c.second.y + 4);
    Move(c.second.x, c.second.y);
    Press(c.second.x, c.second.y);

    EXPECT_FALSE(ui::FrmCutPic->Showing());
    EXPECT_TRUE(ui::FrmMain->Showing());
    // 300 − 100 and 250 − 50 give 200 by 200: the cut-out starts at the smaller corner and stops
    // short of the larger one's row and column.
    ASSERT_EQ(Kept().Width(), 200);
    ASSERT_EQ(Kept().Height(), 200);
    EXPECT_TRUE(ShowsPattern(Kept().Graphic()->Pixels(), 100, 50));  // no mark in the cut-out
    ASSERT_TRUE(p.desk.ClipboardHasBitmap());
    EXPECT_TRUE(ShowsPattern(p.desk.ClipboardBitmap(), 100, 50));
    EXPECT_EQ(p.desk.ClipboardBitmapDepth(), 32);
    EXPECT_EQ(ui::CurrentSelectionState(), ui::SelectionState::Idle);
    EXPECT_EQ(ui::FrmCutPic->Image1->Picture.Graphic(), nullptr) << "the frozen screen is let go";
}

INSTANTIATE_TEST_SUITE_P(Drag, Corners,
                         ::testing::Values(CornerCase{{100, 50}, {300, 250}}, CornerCase{{300, 250}, {100, 50}},
                                           CornerCase{{300, 50}, {100, 250}}, CornerCase{{100, 250}, {300, 50}}),
                         [](const auto& info) {
                             const CornerCase& c = info.param;
                             // The name gives the vertical, then the horizontal direction; for
                             // example (300, 50) to (100, 250) becomes "down_left".
                             return std::string(c.first.y < c.second.y ? "down" : "up") +
                                    (c.first.x < c.second.x ? "_right" : "_left");
                         });

TEST_F(Capture, ZeroWidthOrHeightEmptiesTheClipboardAndLeavesTheKeptPictureEmpty) {
    // (400, 100) gives height 0 and (100, 300) width 0; each empties the clipboard of the foreign
    // text, leaves the kept picture empty and brings the main window back.
    for (TPoint second : {TPoint{400, 100}, TPoint{100, 300}}) {
        p.desk.SetClipboardTextFromOtherProgram("before");
        StartCapture();
        Press(100, 100);
        Move(second.x, second.y);
        Press(second.x, second.y);
        EXPECT_TRUE(p.desk.ClipboardEmpty());
        EXPECT_TRUE(Kept().Empty());
        EXPECT_TRUE(ui::FrmMain->Showing());
    }
}

TEST_F(Capture, MiddleClicksCountLikeTheLeft) {
    StartCapture();
    Press(10, 20, Button::Middle);
    Press(40, 60, Button::Middle);
    // (10, 20) to (40, 60) gives 30 by 40.
    EXPECT_EQ(Kept().Width(), 30);
    EXPECT_EQ(Kept().Height(), 40);
    EXPECT_TRUE(ShowsPattern(Kept().Graphic()->Pixels(), 10, 20));
}

TEST_F(Capture, ADoubleClickAsTheFirstClickEndsTheSelectionAtOnce) {
    StartCapture();
    Press(200, 200);
    Press(200, 200);  // the second press of a double-click
    EXPECT_FALSE(ui::FrmCutPic->Showing());
    EXPECT_TRUE(Kept().Empty());
    EXPECT_TRUE(p.desk.ClipboardEmpty());
}

TEST_F(Capture, PressDragReleaseDoesNotEndTheSelectionTheBandFollowsUntilTheNextPress) {
    StartCapture();
    // The release after the move does not end the selection, and the state stays Dragging.
    p.desk.MouseDown(50, 60);
    p.Pump(0);
    Move(120, 90);
    p.desk.MouseUp(120, 90);
    p.Pump(0);
    EXPECT_TRUE(ui::FrmCutPic->Showing());
    EXPECT_EQ(ui::CurrentSelectionState(), ui::SelectionState::Dragging);
    // The band is on the frozen picture along the outermost pixels of the cut-out to be.
    EXPECT_EQ(Frozen().at(50, 60), Pattern(50, 60) ^ 0xFFFFFF);
    // (119, 89) is the band's far corner and is inverted, while (120, 90) lies just outside it and
    // (80, 75) inside it; neither of those two is touched.
    EXPECT_EQ(Frozen().at(119, 89), Pattern(119, 89) ^ 0xFFFFFF);
    EXPECT_EQ(Frozen().at(120, 90), Pattern(120, 90));
    EXPECT_EQ(Frozen().at(80, 75), Pattern(80, 75));
    Move(150, 100);
    Press(150, 100);
    // The band followed the pointer to (150, 100), so the cut-out is 100 by 40 from (50, 60), and
    // it carries no band pixels.
    EXPECT_EQ(Kept().Width(), 100);
    EXPECT_EQ(Kept().Height(), 40);
    EXPECT_TRUE(ShowsPattern(Kept().Graphic()->Pixels(), 50, 60));
}

TEST_F(Capture, OneCrosshairOnlyAndItsCrossingPixelKeepsItsColour) {
    StartCapture();
    for (TPoint at : {TPoint{100, 100}, TPoint{300, 120}, TPoint{301, 121}, TPoint{500, 400}}) Move(at.x, at.y);
    const PixelBuffer& pic = Frozen();
    for (int y = 0; y < pic.height; ++y)
        for (int x = 0; x < pic.width; ++x) {
            // Only row 400 and column 500 are inverted; the pixel where they cross is on both, so
            // the exclusive test expects it unchanged. Earlier crosshairs must have been erased.
            bool onCross = (x == 500) != (y == 400);
            ASSERT_EQ(pic.at(x, y), onCross ? Pattern(x, y) ^ 0xFFFFFF : Pattern(x, y)) << x << "," << y;
        }
}

// Marks reach the screen as inversions of thin strips, not as presents of the picture, and
// the screen shows exactly the picture with its marks: the crosshair and then the band.
TEST_F(Capture, AMovedMarkReachesTheScreenAsThinStrips) {
    StartCapture();
    const plat::HWND overlay = ui::FrmCutPic->Handle();
    auto screenShowsThePicture = [&]() -> ::testing::AssertionResult {
        PixelBuffer screen(1024, 768, 0);
        // The whole screen is read back and must equal the frozen picture with its marks.
        p.desk.GetDC()->Read({0, 0, 1024, 768}, screen, 0, 0);
        for (int y = 0; y < 768; ++y)
            for (int x = 0; x < 1024; ++x)
                if (screen.at(x, y) != Frozen().at(x, y))
                    return ::testing::AssertionFailure() << "pixel " << x << "," << y << " differs";
        return ::testing::AssertionSuccess();
    };
    Move(100, 100);
    // Counts are taken after the first crosshair is drawn, so only the two later moves are
    // measured.
    const int presented = p.desk.PresentedPixels(overlay), inverted = p.desk.InvertedPixels(overlay);
    for (TPoint at : {TPoint{101, 102}, TPoint{500, 300}}) {
        Move(at.x, at.y);
        EXPECT_TRUE(screenShowsThePicture()) << "crosshair at " << at.x << "," << at.y;
    }
    EXPECT_EQ(p.desk.PresentedPixels(overlay), presented);
    // Each move erases one crosshair and draws another, each a full row and column of 1024 + 768
    // pixels: 2 moves × 2 × 1792 = 7168 inverted pixels, with nothing presented.
    EXPECT_EQ(p.desk.InvertedPixels(overlay) - inverted, 2 * 2 * (1024 + 768));
    Press(500, 300);
    Move(600, 420);
    EXPECT_TRUE(screenShowsThePicture()) << "band";
}

TEST_F(Capture, AnOpenForeignWindowIsPartOfThePictureAndASecondCaptureShowsTheNewScreen) {
    p.desk.AddForeignWindow({600, 300, 700, 400}, 0x00FF00);
    StartCapture();
    EXPECT_EQ(Frozen().at(650, 350), 0x00FF00u);
    EXPECT_EQ(Frozen().at(550, 350), Pattern(550, 350));
    // The first capture ends with a 10 by 10 cut-out before the wallpaper under (550, 350) is
    // changed, so the second capture must freeze the screen anew.
    Press(0, 0);
    Press(10, 10);
    p.desk.FillWallpaper({540, 340, 560, 360}, 0x0000FF);
    StartCapture();
    EXPECT_EQ(Frozen().at(550, 350), 0x0000FFu);
    EXPECT_EQ(Frozen().at(650, 350), 0x00FF00u);
}

TEST_F(Capture, CopyKeysWorkOnTheOverlay) {
    StartCapture();
    Move(321, 123);
    p.Pump(100);
    // F5 on the overlay copies the pointer's coordinates, and the capture stays Tracking.
    p.desk.Press(VK_F5);
    p.Pump(0);
    EXPECT_EQ(p.desk.ClipboardText(), "321,123");
    EXPECT_EQ(ui::CurrentSelectionState(), ui::SelectionState::Tracking);
}

// Runs the program until an error box shows, checks its text, and closes it.
void ExpectErrorBox(Program& p, const std::string& text, bool& seen, std::uint64_t after = 50) {
    // text is copied into the lambda because it runs after this function returns; seen must
    // outlive the pumping. The focused window's form must be the box, and its label captions,
    // joined in order, must equal text before Enter dismisses it.
    p.desk.At(p.desk.Now() + after, [&p, text, &seen] {
        vcl::TForm* box = p.app.FindForm(p.desk.GetFocus());
        ASSERT_NE(box, nullptr);
        std::string shown;
        for (vcl::TControl* c : box->Controls())
            if (dynamic_cast<vcl::TLabel*>(c)) shown += c->Caption();
        EXPECT_EQ(shown, text);
        seen = true;
        p.desk.Press(VK_RETURN);
    });
}

struct FreezeFailure {
    const char* name;
    // noBitmap makes every bitmap fail; otherwise the screen device context fails.
    bool noBitmap;
    const char* text;
};
void PrintTo(const FreezeFailure& c, std::ostream* os) { *os << c.name; }

class FreezeFailures : public Capture, public ::testing::WithParamInterface<FreezeFailure> {};

TEST_P(FreezeFailures, TheErrorIsShownAndThenTheMainWindowComesBackWithoutAnOverlay) {
    if (GetParam().noBitmap)
        p.desk.FailBitmaps(true, "");
    else
        p.desk.FailScreenDC(true);
    bool seen = false;
    ExpectErrorBox(p, GetParam().text, seen, 200);  // the freeze runs 100 ms after the click
    p.ClickOn(ui::FrmMain->SpeedButton2);
    p.Pump(150);
    EXPECT_TRUE(seen);
    EXPECT_FALSE(ui::FrmCutPic->Showing());
    EXPECT_TRUE(ui::FrmMain->Showing());
    // The overlay's timer is left off after the failure.
    EXPECT_FALSE(ui::FrmCutPic->Timer1->Enabled());
}

INSTANTIATE_TEST_SUITE_P(Failures, FreezeFailures,
                         ::testing::Values(FreezeFailure{"no_bitmap", true, "Out of system resources."},
                                           FreezeFailure{"no_screen", false, "Canvas does not allow drawing."}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Capture, ClipboardHeldAtTheSecondClickKeepsTheOverlayIdleWithTheNewCutOutKept) {
    StartCapture();
    Move(100, 100);
    Press(100, 100);
    Move(140, 130);
    p.desk.HoldClipboard(true);
    p.desk.SetClipboardTextFromOtherProgram("theirs");
    bool seen = false;
    ExpectErrorBox(p, "Cannot open clipboard.", seen);
    // The second press hits the held clipboard: the overlay stays showing in Idle, and the foreign
    // text survives. The kept picture already holds the new cut-out, and the band is erased from
    // the frozen picture.
    Press(140, 130);
    EXPECT_TRUE(seen);
    EXPECT_TRUE(ui::FrmCutPic->Showing());
    EXPECT_FALSE(ui::FrmMain->Showing());
    EXPECT_EQ(ui::CurrentSelectionState(), ui::SelectionState::Idle);
    EXPECT_EQ(p.desk.ClipboardText(), "theirs");
    EXPECT_TRUE(ShowsPattern(Kept().Graphic()->Pixels(), 100, 100));
    EXPECT_TRUE(ShowsPattern(Frozen(), 0, 0));  // the band was erased

    // The next pair of clicks makes a new selection, with no stray crosshair on the picture.
    p.desk.HoldClipboard(false);
    // Once the clipboard is free, the next two presses make a full new selection from (0, 0) to
    // (300, 200).
    Press(0, 0);
    Move(300, 200);
    Press(300, 200);
    EXPECT_FALSE(ui::FrmCutPic->Showing());
    EXPECT_TRUE(ShowsPattern(Kept().Graphic()->Pixels(), 0, 0));
    EXPECT_TRUE(ShowsPattern(p.desk.ClipboardBitmap(), 0, 0));
}

TEST_F(Capture, NoBitmapForTheCutOutKeepsTheOldPictureAtTheNewSize) {
    StartCapture();
    // The first capture keeps a 20 by 10 cut-out.
    Press(0, 0);
    Press(20, 10);
    ASSERT_EQ(Kept().Width(), 20);
    StartCapture();
    Press(100, 100);
    p.desk.FailBitmaps(true, "Not enough memory");
    bool seen = false;
    // The failure message "Not enough memory" appears in the box with a full stop added.
    ExpectErrorBox(p, "Not enough memory.", seen);
    Press(150, 130);
    EXPECT_TRUE(seen);
    // Image2 takes the new width, 150 − 100 = 50, while the picture stays the old 20-wide cut-out.
    EXPECT_EQ(ui::FrmMain->Image2->Width(), 50);
    EXPECT_EQ(Kept().Width(), 20);
    EXPECT_TRUE(ShowsPattern(Kept().Graphic()->Pixels(), 0, 0));
    EXPECT_TRUE(ui::FrmCutPic->Showing());
}

TEST_F(Capture, AFailedClipboardCopyLeavesTheClipboardEmptyAndTheNewCutOutKept) {
    StartCapture();
    p.desk.SetClipboardTextFromOtherProgram("theirs");
    p.desk.FailClipboardBitmap(true);
    Press(100, 100);
    bool seen = false;
    ExpectErrorBox(p, "Out of system resources.", seen);
    Press(130, 120);
    EXPECT_TRUE(seen);
    // The foreign text is gone and no bitmap replaces it, but the kept picture is the new 30 by 20
    // cut-out.
    EXPECT_TRUE(p.desk.ClipboardEmpty());
    EXPECT_TRUE(ShowsPattern(Kept().Graphic()->Pixels(), 100, 100));
    EXPECT_TRUE(ui::FrmCutPic->Showing());
}

struct GiveUpCase {
    const char* name;
    bool afterFirstClick;
    enum class By { Esc, RightClick, Close } by;  // Close: a close request from the window system
};
void PrintTo(const GiveUpCase& c, std::ostream* os) { *os << c.name; }

class GiveUp : public Capture, public ::testing::WithParamInterface<GiveUpCase> {};

TEST_P(GiveUp, EndsTheCaptureWithTheClipboardAndTheKeptPictureUnchanged) {
    const GiveUpCase& c = GetParam();
    // The first capture keeps a 40 by 30 cut-out from (100, 100); the second capture is then given
    // up, either before a corner or with the band drawn.
    StartCapture();
    Press(100, 100);
    Press(140, 130);  // a first cut-out to keep
    p.desk.SetClipboardTextFromOtherProgram("theirs");
    StartCapture();
    Move(200, 210);
    if (c.afterFirstClick) {
        Press(200, 210);
        Move(260, 250);
    }
    switch (c.by) {
        case GiveUpCase::By::Esc: p.desk.Press(VK_ESCAPE); break;
        case GiveUpCase::By::RightClick: Press(230, 240, Button::Right); break;
        case GiveUpCase::By::Close: p.desk.PostMessage(ui::FrmCutPic->Handle(), WM_CLOSE, 0, 0); break;
    }
    // Esc and the posted close do not pump by themselves.
    p.Pump(0);
    EXPECT_FALSE(ui::FrmCutPic->Showing());
    EXPECT_TRUE(ui::FrmMain->Showing());
    EXPECT_EQ(ui::CurrentSelectionState(), ui::SelectionState::Idle);
    EXPECT_EQ(p.desk.ClipboardText(), "theirs");
    ASSERT_EQ(Kept().Graphic()->Width(), 40);
    EXPECT_TRUE(ShowsPattern(Kept().Graphic()->Pixels(), 100, 100));
    EXPECT_EQ(ui::FrmCutPic->Image1->Picture.Graphic(), nullptr) << "the frozen screen is let go";
    // The next capture starts afresh: its first click places a corner.
    StartCapture();
    Press(10, 10);
    // After giving up, a single press must place a corner again, not end a selection.
    EXPECT_EQ(ui::CurrentSelectionState(), ui::SelectionState::Dragging);
}

// Whatever reaches the hidden overlay between two captures, the next one starts tracking with
// its crosshair, and the user's first click places the first corner.
struct StrayInput {
    const char* name;
    std::function<void(Capture&)> after;  // run once the first capture has ended
    std::function<void(Capture&)> end;    // ends the first capture
};
void PrintTo(const StrayInput& c, std::ostream* os) { *os << c.name; }

class StrayInputs : public Capture, public ::testing::WithParamInterface<StrayInput> {};

// The first capture gets its first corner, end finishes it, and after sends stray input to the
// hidden overlay. The next capture must begin in Tracking, and its first press must only place a
// corner, leaving the clipboard untouched.
TEST_P(StrayInputs, LeaveTheNextCaptureInItsFirstState) {
    StartCapture();
    Press(100, 100);
    GetParam().end(*this);
    p.Pump(0);
    ASSERT_FALSE(ui::FrmCutPic->Showing());
    GetParam().after(*this);
    p.Pump(0);
    EXPECT_EQ(ui::CurrentSelectionState(), ui::SelectionState::Idle);
    p.desk.SetClipboardTextFromOtherProgram("theirs");
    StartCapture();
    ASSERT_TRUE(ui::FrmCutPic->Showing());
    EXPECT_EQ(ui::CurrentSelectionState(), ui::SelectionState::Tracking);
    Move(300, 200);
    // (300, 5) lies on the crosshair's column at x = 300, far from its row at y = 200.
    EXPECT_NE(Frozen().at(300, 5), Pattern(300, 5)) << "the crosshair shows";
    Press(300, 200);
    EXPECT_EQ(ui::CurrentSelectionState(), ui::SelectionState::Dragging);
    EXPECT_TRUE(ui::FrmCutPic->Showing());
    EXPECT_EQ(p.desk.ClipboardText(), "theirs");
}

INSTANTIATE_TEST_SUITE_P(Capture, StrayInputs,
                         ::testing::Values(StrayInput{"APressSentToTheHiddenOverlay",
                                                      [](Capture& t) {
                                                          // The press is posted straight to the hidden
                                                          // overlay's handle at (500, 400), bypassing the
                                                          // pointer.
                                                          t.p.desk.PostMessage(ui::FrmCutPic->Handle(), WM_LBUTTONDOWN,
                                                                               MK_LBUTTON, MakeMouseLParam(500, 400));
                                                      },
                                                      [](Capture& t) { t.Press(140, 130); }},
                                           StrayInput{"ADoubleClickOnTheEndCorner", [](Capture&) {},
                                                      [](Capture& t) {
                                                          // Both presses are queued before the first one hides the
                                                          // overlay.
                                                          for (int i = 0; i < 2; ++i) {
                                                              // No pump runs between the two clicks, so the second
                                                              // one reaches the overlay after the first has ended
                                                              // the capture.
                                                              t.p.desk.MouseDown(140, 130, Button::Left);
                                                              t.p.desk.MouseUp(140, 130, Button::Left);
                                                          }
                                                      }},
                                           StrayInput{"KeysSentToTheHiddenOverlay",
                                                      [](Capture& t) {
                                                          // F1 posted to the hidden overlay must not copy
                                                          // anything over the text "kept".
                                                          t.p.desk.SetClipboardTextFromOtherProgram("kept");
                                                          t.p.desk.PostMessage(ui::FrmCutPic->Handle(), WM_KEYDOWN,
                                                                               VK_F1, 0);
                                                          t.p.Pump(0);
                                                          EXPECT_EQ(t.p.desk.ClipboardText(), "kept");
                                                      },
                                                      [](Capture& t) { t.Press(140, 130); }}),
                         [](const auto& info) { return std::string(info.param.name); });

INSTANTIATE_TEST_SUITE_P(
    Capture, GiveUp,
    ::testing::Values(GiveUpCase{"EscBeforeTheFirstClick", false, GiveUpCase::By::Esc},
                      GiveUpCase{"EscWhileTheBandIsDrawn", true, GiveUpCase::By::Esc},
                      GiveUpCase{"RightClickBeforeTheFirstClick", false, GiveUpCase::By::RightClick},
                      GiveUpCase{"RightClickWhileTheBandIsDrawn", true, GiveUpCase::By::RightClick},
                      GiveUpCase{"CloseBeforeTheFirstClick", false, GiveUpCase::By::Close},
                      GiveUpCase{"CloseWhileTheBandIsDrawn", true, GiveUpCase::By::Close}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
