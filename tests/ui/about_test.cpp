/*
 * Drives the About window through the whole program on a virtual desktop, each test opening it by
 * a real click on the main window's first speed button. The tests then check the window through
 * the desktop's own queries: its placement, text, icon, closing paths, key handling and scaling.
 * The helpers count the program's About windows and return the global form pointer the program
 * sets. One parameterized body runs over four ways of closing, and each must clear that pointer
 * and reopen with the original text. One test runs the program's real startup instead, with timed
 * actions that end it while the About window is open.
 */
#include <algorithm>

#include "ProgramFixture.h"
#include "toolkit/TScrollBar.h"
#include "ui/Glyphs.h"
#include "ui/UnitAbout.h"

using namespace plat;
using testing_support::Program;

namespace {

// Counts every own window whose form is a TFrmAbout, so a stray second window shows as 2 even
// while ui::FrmAbout names only one of them.
int AboutWindows(Program& p) {
    int n = 0;
    for (HWND h : p.desk.OwnWindows())
        if (dynamic_cast<ui::TFrmAbout*>(p.app.FindForm(h))) ++n;
    return n;
}

// The click is pumped at zero time, and the result is whatever ui::FrmAbout holds afterwards,
// which is null if nothing opened.
ui::TFrmAbout* OpenAbout(Program& p) {
    p.ClickOn(ui::FrmMain->SpeedButton1);
    return ui::FrmAbout;
}

TEST(About, OpensAsDescribedWithTheHelpTextAndTheMemoFocused) {
    Program p;
    ui::TFrmAbout* about = OpenAbout(p);
    ASSERT_NE(about, nullptr);
    HWND h = about->Handle();
    EXPECT_EQ(p.desk.WindowTitle(h), "关于&帮助");
    EXPECT_EQ(p.desk.Frame(h), FrameKind::Single);
    // 285 by 191 is the client size at the default text height; the last test checks the same
    // window grown from these numbers.
    EXPECT_EQ(p.desk.GetClientRect(h), (TRect{0, 0, 285, 191}));
    TRect outer = p.desk.GetWindowRect(h);
    EXPECT_EQ(outer.left, 547);
    EXPECT_EQ(outer.top, 378);
    EXPECT_EQ(p.desk.GetFocus(), h);
    EXPECT_TRUE(about->Memo1->Focused());

    const std::vector<std::string> help = {
        "使用帮助:",
        "",
        "1、取色:将鼠标移到需要的颜色上面，",
        "按F1键复制HTML颜色值到剪贴板，",
        "按F2键复制颜色(文字)值到剪贴板，",
        "按F3键复制RGB颜色值到剪贴板，",
        "按F4键复制Delphi颜色值到剪贴板，",
        "按F5键复制鼠标坐标颜色值到剪贴板。",
        "",
        "2、截图:按截图按钮开始截图，",
        "用鼠标在需要截图的地方画出一",
        "矩形区域，然后点击鼠标，截图即",
        "完成，此时图片已复制到了剪贴板，",
        "在使用的图象处理软件上粘贴即可，",
        "也可以点击保存按钮保存为BMP图象",
        "文件。",
    };
    // The memo holds 23 lines: six non-empty ones, a blank line at index 6, then the sixteen help
    // lines from index 7 (6 + 1 + 16 = 23).
    std::vector<std::string> lines = about->Memo1->Lines();
    ASSERT_EQ(lines.size(), 23u);
    EXPECT_EQ(lines[6], "");
    for (std::size_t i = 0; i < 6; ++i) EXPECT_FALSE(lines[i].empty()) << i;
    EXPECT_EQ(std::vector<std::string>(lines.begin() + 7, lines.end()), help);
    // Each help line fits the box as it was written for it.
    for (const std::string& row : about->Memo1->Rows())
        EXPECT_NE(std::find(lines.begin(), lines.end(), row), lines.end()) << row;

    // The stamp is drawn unscaled at the image's top-left corner.
    TPoint corner = p.OnScreen(about->Image1, 16, 16);
    // The stamp pixel at (16, 16) matches the screen only if the image is drawn unscaled from its
    // top-left corner; the top byte of the stamp's value is cleared before comparing.
    EXPECT_EQ(p.desk.ScreenPixel(corner.x, corner.y), ui::StampPicture().at(16, 16) & 0x00FFFFFF);
}

// The About window carries the program's icon, as the main window and the boxes do.
TEST(About, CarriesTheProgramsIcon) {
    Program p;
    ui::TFrmAbout* about = OpenAbout(p);
    ASSERT_NE(about, nullptr);
    // Both windows are compared by address with the one AppIcon object.
    EXPECT_EQ(p.desk.WindowIcon(ui::FrmMain->Handle()), &ui::AppIcon());
    EXPECT_EQ(p.desk.WindowIcon(about->Handle()), &ui::AppIcon());
}

TEST(About, ASecondClickOpensNoSecondWindowAndLeavesTheOpenOneWhereItIs) {
    Program p;
    ui::TFrmAbout* about = OpenAbout(p);
    ASSERT_NE(about, nullptr);
    // A foreign window is laid exactly over the About window; the second click must not raise the
    // open window, so the foreign one keeps an earlier place in the desktop's z-order list than
    // the About window.
    HWND other = p.desk.AddForeignWindow(p.desk.GetWindowRect(about->Handle()), 0x00FF00);
    ui::TFrmAbout* again = OpenAbout(p);
    EXPECT_EQ(again, about);
    EXPECT_EQ(AboutWindows(p), 1);
    auto z = p.desk.ZOrder();
    auto pos = [&](HWND h) { return std::find(z.begin(), z.end(), h) - z.begin(); };
    EXPECT_LT(pos(other), pos(about->Handle()));
}

// The name is printed by PrintTo and used as the test-name suffix; the action closes the given
// About window.
struct CloseCase {
    const char* name;
    std::function<void(Program&, ui::TFrmAbout*)> close;
};
void PrintTo(const CloseCase& c, std::ostream* os) { *os << c.name; }

class AboutClosing : public ::testing::TestWithParam<CloseCase> {};

TEST_P(AboutClosing, EachWayClosesAndFreesTheWindowAndTheNextOneStartsWithTheOriginalText) {
    Program p;
    ui::TFrmAbout* about = OpenAbout(p);
    ASSERT_NE(about, nullptr);
    HWND h = about->Handle();
    // Ctrl+End, typed text and Enter leave an empty last line, so the memo is changed before the
    // close; a reopened window showing ui::AboutText() then proves the form was freed and rebuilt.
    p.desk.Press(VK_END, {.ctrl = true});
    p.desk.TypeText("改动");
    p.desk.Press(VK_RETURN, {}, "\r");
    p.Pump(0);
    ASSERT_EQ(about->Memo1->Lines().back(), "");

    GetParam().close(p, about);
    p.Pump(0);
    EXPECT_EQ(ui::FrmAbout, nullptr);
    EXPECT_EQ(AboutWindows(p), 0);
    // h was taken before the close because the form pointer is null afterwards.
    EXPECT_FALSE(p.desk.IsWindowVisible(h));
    EXPECT_FALSE(p.app.Terminated());

    ui::TFrmAbout* fresh = OpenAbout(p);
    ASSERT_NE(fresh, nullptr);
    EXPECT_EQ(fresh->Memo1->Lines(), ui::AboutText());
    EXPECT_EQ(AboutWindows(p), 1);
}

// alt_o uses the button's accelerator letter, and the_window_systems_close posts WM_CLOSE without
// pumping.
INSTANTIATE_TEST_SUITE_P(
    Ways, AboutClosing,
    ::testing::Values(CloseCase{"its_button", [](Program& p, ui::TFrmAbout* a) { p.ClickOn(a->Button1); }},
                      CloseCase{"alt_o", [](Program& p, ui::TFrmAbout*) { p.desk.Press('O', {.alt = true}, "o"); }},
                      CloseCase{"the_window_systems_close",
                                [](Program& p, ui::TFrmAbout* a) { p.desk.PostMessage(a->Handle(), WM_CLOSE, 0, 0); }},
                      CloseCase{"tab_to_the_button_and_space",
                                [](Program& p, ui::TFrmAbout*) {
                                    // Tab moves focus from the memo to the button, and Space then
                                    // presses it.
                                    p.desk.Press(VK_TAB, {}, "\t");
                                    p.desk.Press(VK_SPACE, {}, " ");
                                }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(About, AHeldAltOClosesTheWindowOnceAndTheProgramGoesOn) {
    Program p;
    ASSERT_NE(OpenAbout(p), nullptr);
    // The repeats are queued for the About window before the first one closes it.
    p.desk.KeyDown(VK_MENU, {.alt = true});
    for (int i = 0; i < 3; ++i) p.desk.KeyDown('O', {.alt = true}, "o");
    p.desk.KeyUp('O', {.alt = true});
    p.desk.KeyUp(VK_MENU, {.alt = true});
    // The 100 ms pump drains all three queued repeats; only the first may close, and the rest must
    // neither reach the freed form nor end the program.
    p.Pump(100);
    EXPECT_EQ(ui::FrmAbout, nullptr);
    EXPECT_EQ(AboutWindows(p), 0);
    EXPECT_FALSE(p.app.Terminated());
    EXPECT_NE(OpenAbout(p), nullptr);
}

TEST(About, EnterInTheMemoMakesANewLineAndDoesNotClose) {
    Program p;
    ui::TFrmAbout* about = OpenAbout(p);
    ASSERT_NE(about, nullptr);
    // Focus and caret start in the memo at its beginning, so Enter inserts a blank first line, 23
    // lines becoming 24, instead of pressing a button.
    p.desk.Press(VK_RETURN, {}, "\r");
    p.Pump(0);
    EXPECT_EQ(ui::FrmAbout, about);
    EXPECT_EQ(about->Memo1->Lines().size(), 24u);
    EXPECT_EQ(about->Memo1->Lines()[0], "");
}

TEST(About, FunctionKeysInTheAboutWindowCopyTheMainWindowsValues) {
    Program p;
    p.desk.FillWallpaper({0, 0, 1024, 768}, 0x123456);
    ui::TFrmAbout* about = OpenAbout(p);
    ASSERT_NE(about, nullptr);
    // The pointer is put at (20, 30), and 200 ms are pumped so the main window's labels follow it
    // before the keys are pressed.
    p.desk.MovePointer(20, 30);
    p.Pump(200);
    ASSERT_EQ(p.desk.GetFocus(), about->Handle());
    std::string text = about->Memo1->Text();
    const std::uint32_t keys[] = {VK_F1, VK_F2, VK_F3, VK_F4, VK_F5};
    for (int i = 0; i < 5; ++i) {
        // The clipboard is refilled with foreign text before each key, so a copy left over from
        // the previous key cannot pass for this one.
        p.desk.SetClipboardTextFromOtherProgram("before");
        p.desk.Press(keys[i], {}, "x");
        p.Pump(0);
        EXPECT_EQ(p.desk.ClipboardText(), p.Values()[static_cast<std::size_t>(i)]) << "F" << i + 1;
    }
    EXPECT_EQ(p.Values()[4], "20,30");
    // The keys carry the character "x", yet the memo text must stay as it was.
    EXPECT_EQ(about->Memo1->Text(), text);
}

TEST(About, TheButtonsCaptionUnderlinesItsAcceleratorLetter) {
    Program p;
    ui::TFrmAbout* about = OpenAbout(p);
    ASSERT_NE(about, nullptr);
    vcl::TButton* b = about->Button1;
    auto& fonts = p.desk.Fonts();
    auto spec = b->Font.Spec();
    // The caption is centred in the button: tx and ty are the offsets of the text, ox is the x of
    // the O after its prefix, and ow is the O's width.
    int tw = fonts.TextWidth(spec, "确定(O)"), th = fonts.Metrics(spec).Height();
    int tx = (b->Width() - tw) / 2, ty = (b->Height() - th) / 2;
    int ox = tx + fonts.TextWidth(spec, "确定("), ow = fonts.TextWidth(spec, "O");
    auto darkRun = [&](int from, int to, int y) {
        for (int x = from; x < to; ++x) {
            TPoint s = p.OnScreen(b, x, y);
            if (p.desk.ScreenPixel(s.x, s.y) != 0x000000) return false;
        }
        return true;
    };
    int underlineRow = -1;
    // The scan runs from the text's top to two rows below its bottom and keeps the last row where
    // the O's width, less one pixel at each edge, is all black; that row is taken as the
    // underline.
    for (int y = ty; y < ty + th + 2; ++y)
        if (darkRun(ox + 1, ox + ow - 1, y)) underlineRow = y;
    ASSERT_NE(underlineRow, -1);
    // Only the O is underlined: the opening bracket before it has no line there.
    EXPECT_FALSE(darkRun(ox - fonts.TextWidth(spec, "(") + 1, ox - 1, underlineRow));
}

TEST(About, ClosingTheMainWindowEndsTheProgramWithTheAboutWindowOpen) {
    // A bare desktop with RunTintorel, the program's real entry, replaces Program here; the timed
    // lambdas read ui::FrmMain when they fire at 300 and 600 ms, after startup has created the
    // forms.
    VirtualDesktop desk;
    bool opened = false;
    desk.At(300, [&] {
        TRect fr = ui::FrmMain->SpeedButton1->FormRect();
        TPoint s = desk.ClientToScreen(ui::FrmMain->Handle(), {fr.left + 5, fr.top + 5});
        desk.Click(s.x, s.y);
    });
    desk.At(600, [&] {
        opened = ui::FrmAbout != nullptr;
        desk.PostMessage(ui::FrmMain->Handle(), WM_CLOSE, 0, 0);
    });
    // RunTintorel returns 0 once the main window's close ends the loop; afterwards the About
    // pointer is cleared and no own window is left.
    EXPECT_EQ(app::RunTintorel(desk), 0);
    EXPECT_TRUE(opened);
    EXPECT_EQ(ui::FrmAbout, nullptr);
    EXPECT_TRUE(desk.OwnWindows().empty());
}

// The window was made for a text height of 12: where the system's text is 16 high instead of
// 13, its own comes to 15, and it grows by 15/12.
TEST(About, AtTextHeight16TheWindowGrowsFromItsOwnTextHeight12) {
    // 285 × 15 / 12 = 356.25 and 191 × 15 / 12 = 238.75, so the client size rounds to the nearest
    // pixel, 356 by 239, and the memo font height becomes -15.
    Program p(testing_support::TextHeight(16));
    ui::TFrmAbout* about = OpenAbout(p);
    ASSERT_NE(about, nullptr);
    EXPECT_EQ(p.desk.GetClientRect(about->Handle()), (TRect{0, 0, 356, 239}));
    EXPECT_EQ(about->Memo1->Font.Height, -15);
    EXPECT_EQ(about->Memo1->BoundsRect(), (TRect{65, 49, 65 + 286, 49 + 131}));
    EXPECT_EQ(about->Memo1->ScrollBar()->Width(), 20);
}

}  // namespace
