/*
 * Checks the copy keys by pressing keys on a simulated desktop and reading back the clipboard
 * text. CopyFixture paints a known colour under a fixed pointer position and pumps long enough for
 * it to be read. It then puts "before" on the clipboard as if another program had, so an unchanged
 * clipboard shows that nothing was copied. The parameterised cases pair each key and modifier set
 * with the text expected. The single tests cover routing to a focused control, Alt+F4,
 * auto-repeat, other windows and a clipboard that cannot be opened.
 */
#include "ProgramFixture.h"
#include "toolkit/TCheckBox.h"

using namespace plat;
using testing_support::Program;

namespace {

// A focusable control that records what reaches it.
struct KeySpy : vcl::TCheckBox {
    using TCheckBox::TCheckBox;
    // Virtual-key codes that reached KeyDown, in arrival order; a copy key that leaked through to
    // the control would show up here.
    std::vector<std::uint32_t> keys;
    std::u32string chars;
    bool KeyDown(std::uint32_t key, vcl::TShiftState) override {
        keys.push_back(key);
        return false;
    }
    // Collects every character delivered; an empty string after a copy key shows the key's
    // character was dropped as well.
    void KeyPress(char32_t ch) override { chars += ch; }
};

struct CopyFixture : ::testing::Test {
    Program p;
    void SetUp() override {
        p.desk.FillWallpaper({0, 0, 400, 400}, 0x123456);
        p.desk.MovePointer(123, 234);
        // Lets 100 units of time pass so the values the copy keys use are read from (123, 234)
        // before any key is pressed.
        p.Pump(100);
        p.desk.SetClipboardTextFromOtherProgram("before");
    }
};

struct KeyCase {
    const char* name;
    std::uint32_t vk;
    VirtualDesktop::Mods mods;
    const char* copied;  // nullptr: the clipboard keeps "before"
};
void PrintTo(const KeyCase& c, std::ostream* os) { *os << c.name; }

class CopyKeys : public CopyFixture, public ::testing::WithParamInterface<KeyCase> {};

TEST_P(CopyKeys, EachFunctionKeyCopiesItsRowShiftAndCtrlDoNotMatterAltAndOtherKeysCopyNothing) {
    const auto& c = GetParam();
    p.desk.Press(c.vk, c.mods);
    p.Pump(0);
    EXPECT_EQ(p.desk.ClipboardText(), c.copied ? c.copied : "before");
}

// Worked example for 0x123456: F3 gives the decimal bytes 0x12, 0x34, 0x56 as 18,52,86, and F4
// gives the same bytes in reverse order as $00563412.
INSTANTIATE_TEST_SUITE_P(Keys, CopyKeys,
                         ::testing::Values(KeyCase{"F1", VK_F1, {}, "#123456"},
                                           KeyCase{"F2_unnamed_is_empty", VK_F2, {}, ""},
                                           KeyCase{"F3", VK_F3, {}, "18,52,86"}, KeyCase{"F4", VK_F4, {}, "$00563412"},
                                           KeyCase{"F5", VK_F5, {}, "123,234"},
                                           KeyCase{"Shift_F1", VK_F1, {.shift = true}, "#123456"},
                                           KeyCase{"Ctrl_F4", VK_F4, {.ctrl = true}, "$00563412"},
                                           KeyCase{"Ctrl_Shift_F5", VK_F5, {.shift = true, .ctrl = true}, "123,234"},
                                           KeyCase{"Alt_F1", VK_F1, {.alt = true}, nullptr},
                                           KeyCase{"F6", VK_F6, {}, nullptr}, KeyCase{"letter_A", 'A', {}, nullptr}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(CopyFixture, ACopiedKeyReachesNoControlAndMakesNoCharacterOtherKeysPassOn) {
    auto* spy = new KeySpy(ui::FrmMain, ui::FrmMain);
    spy->SetBounds(0, 0, 1, 1);
    spy->SetFocus();
    // The third argument is the character the key would produce; F1 and Ctrl+F4 carry one each so
    // the test can show they never arrive, and only the later copy, F4's, stays on the clipboard.
    p.desk.Press(VK_F1, {}, "\x01");
    p.desk.Press(VK_F4, {.ctrl = true}, "\x04");
    p.Pump(0);
    EXPECT_TRUE(spy->keys.empty());
    EXPECT_TRUE(spy->chars.empty());
    EXPECT_EQ(p.desk.ClipboardText(), "$00563412");

    // F6 is not a copy key, so both its key code and its character must reach the spy.
    p.desk.Press(VK_F6, {}, "z");
    p.Pump(0);
    EXPECT_EQ(spy->keys, std::vector<std::uint32_t>{VK_F6});
    EXPECT_EQ(spy->chars, U"z");
}

TEST_F(CopyFixture, AltF4PassesOnAndClosesTheMainWindow) {
    p.desk.Press(VK_F4, {.alt = true});
    p.Pump(0);
    EXPECT_EQ(p.desk.ClipboardText(), "before");
    EXPECT_TRUE(p.app.Terminated());
}

TEST_F(CopyFixture, EveryAutoRepeatCopiesAgain) {
    for (int i = 0; i < 3; ++i) {
        // Resetting the clipboard before each round proves that each repeat copies again rather
        // than leaving the first press's text in place.
        p.desk.SetClipboardTextFromOtherProgram("other");
        p.desk.KeyDown(VK_F3);  // held: the second and third are repeats
        p.Pump(0);
        EXPECT_EQ(p.desk.ClipboardText(), "18,52,86") << "press " << i;
    }
    p.desk.KeyUp(VK_F3);
}

TEST_F(CopyFixture, TheCopyKeysWorkInEveryWindowOfTheProgram) {
    ui::FrmMain->Hide();
    ui::FrmCutPic->Show();
    p.Pump(0);
    ASSERT_EQ(p.desk.GetFocus(), ui::FrmCutPic->Handle());
    p.desk.MovePointer(200, 100);
    p.Pump(100);
    p.desk.Press(VK_F5);
    p.Pump(0);
    EXPECT_EQ(p.desk.ClipboardText(), "200,100");
}

TEST_F(CopyFixture, AHeldClipboardShowsTheErrorBoxWithTheOtherWindowsDisabledThenTheProgramGoesOn) {
    p.desk.HoldClipboard(true);
    HWND main = ui::FrmMain->Handle();
    bool sawBox = false;
    // Runs 300 units from now, while the error box is up, so the checks see the box as the focused
    // window with the other windows disabled.
    p.desk.At(p.desk.Now() + 300, [&] {
        HWND box = p.desk.GetFocus();
        vcl::TForm* form = p.app.FindForm(box);
        ASSERT_NE(form, nullptr);
        EXPECT_EQ(p.desk.WindowTitle(box), "Tintorel");
        std::vector<std::string> texts;
        for (vcl::TControl* c : form->Controls())
            if (dynamic_cast<vcl::TLabel*>(c)) texts.push_back(c->Caption());
        EXPECT_EQ(texts, std::vector<std::string>{"Cannot open clipboard."});
        EXPECT_FALSE(p.desk.IsWindowEnabled(main));
        EXPECT_FALSE(p.desk.IsWindowEnabled(ui::FrmCutPic->Handle()));
        // The copy keys copy nothing while the box is up; the probe keeps ticking.
        p.desk.HoldClipboard(false);
        // This press arrives while the box is modal, so even with the clipboard free again the
        // nested check expects "before".
        p.desk.Press(VK_F1);
        p.desk.At(p.desk.Now() + 200, [&] {
            EXPECT_EQ(p.desk.ClipboardText(), "before");
            sawBox = true;
            // Return closes the box, which lets the outer Pump return.
            p.desk.Press(VK_RETURN);
        });
    });
    p.desk.Press(VK_F1);
    p.Pump(0);  // returns once the box is closed
    EXPECT_TRUE(sawBox);
    EXPECT_TRUE(p.desk.IsWindowEnabled(main));
    EXPECT_EQ(p.desk.ClipboardText(), "before");

    // The main window must be active again before F1 copies; this shows the program keeps working
    // after the error.
    p.desk.Activate(main);
    p.desk.Press(VK_F1);
    p.Pump(0);
    EXPECT_EQ(p.desk.ClipboardText(), "#123456");
}

}  // namespace
