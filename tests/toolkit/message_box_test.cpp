/*
 * Drives MessageBox on a virtual desktop and checks the box it puts up. ShowBox builds an
 * application with a visible main form and schedules a callback on the desktop clock. While
 * MessageBox runs its own loop, that callback finds the focused box, reads its label rows and
 * presses Enter to close it. The parametrised wrap cases check that long texts fit the work area,
 * or the screen when the work area is absurdly small, with no clipped row and no lost character.
 * Other tests check that a title widens the box only as needed, that a throwing handler shows the
 * default box while the loop goes on, and that plain button letters press buttons.
 */
#include <gtest/gtest.h>

#include <functional>
#include <new>
#include <string>

#include "platform/virtual/VirtualDesktop.h"
#include "support/RunApplication.h"
#include "toolkit/Exceptions.h"
#include "toolkit/MessageBox.h"
#include "toolkit/TApplication.h"
#include "toolkit/TLabel.h"
#include "toolkit/TTimer.h"

using namespace vcl;
using plat::TRect;
using plat::VirtualDesktop;

namespace {

// What ShowBox records while the box is open: its outer window rectangle, the label captions run
// together, how many labels there were, and whether any label overran the client area.
struct Shown {
    TRect outer;
    std::string text;  // the rows joined again
    int rows = 0;
    bool clipped = false;  // a row wider than the box's client area
};

// Shows a message box over a main form and looks at it once it is up.
Shown ShowBox(VirtualDesktop& desk, const std::string& text, const std::string& caption = "Tintorel") {
    // Each call builds its own application and main form on the given desktop, so repeated calls
    // in one test do not share forms.
    TApplication app(desk);
    auto* main = new TForm(&app);
    app.FormCreated(main);
    main->Show();
    Shown shown;
    // MessageBox below does not return until the box closes, so the look at the box is scheduled
    // first; the desktop runs it 50 ms later from inside that loop, when the box has the focus.
    desk.At(desk.Now() + 50, [&] {
        TForm* box = app.FindForm(desk.GetFocus());
        ASSERT_NE(box, nullptr);
        ASSERT_NE(box, main);
        shown.outer = desk.GetWindowRect(box->Handle());
        for (TControl* c : box->Controls())
            if (auto* l = dynamic_cast<TLabel*>(c)) {
                shown.text += l->Caption();
                ++shown.rows;
                // A row is clipped when its left offset plus its text width in the label's font
                // exceeds the client width; for example, Left 12 plus width 420 against a client
                // width of 430 gives 432 > 430.
                shown.clipped |= l->Left() + desk.Fonts().TextWidth(l->Font.Spec(), l->Caption()) > box->ClientWidth();
            }
        // Enter closes the box, which lets MessageBox return so that ShowBox can hand back what
        // was seen.
        desk.Press(plat::VK_RETURN);
    });
    MessageBox(text, caption, TMsgIcon::Stop);
    return shown;
}

// One wrap case: the desktop's text height and reported work area, the message, the expected row
// count, and the rectangle the whole box must lie within.
struct BoxCase {
    const char* name;
    int textHeight;
    std::string text;
    int rows;                          // 0: more than one
    TRect workArea{0, 0, 1024, 728};   // as the desktop reports it
    TRect fitsIn = {0, 0, 1024, 728};  // where the box must fit
};
// Lets gtest print a case by its name instead of dumping the struct's bytes.
void PrintTo(const BoxCase& c, std::ostream* os) { *os << c.name; }

class LongText : public ::testing::TestWithParam<BoxCase> {};

TEST_P(LongText, WrapsSoTheBoxFitsInTheWorkAreaAndNoRowIsClipped) {
    const BoxCase& c = GetParam();
    VirtualDesktop::Config cfg;
    cfg.textHeight = c.textHeight;
    cfg.workArea = c.workArea;
    VirtualDesktop desk(cfg);
    const Shown s = ShowBox(desk, c.text);
    // The box fits when intersecting it with fitsIn leaves it unchanged; its left and right edges
    // are printed on failure.
    EXPECT_EQ(s.outer.Intersect(c.fitsIn), s.outer) << s.outer.left << "," << s.outer.right;
    EXPECT_FALSE(s.clipped);
    if (c.rows)
        EXPECT_EQ(s.rows, c.rows);
    else
        EXPECT_GT(s.rows, 1);
    // The expected text is the input without its newlines, because a line break only starts a new
    // label row and the labels are joined without separators.
    std::string joined;
    for (char ch : c.text)
        if (ch != '\n') joined += ch;
    EXPECT_EQ(s.text, joined) << "nothing is lost at the breaks";
}

// A folder name of 300 characters with no blanks, so any wrap has to break inside the word.
const std::string kLongPath = "/tmp/" + std::string(300, 'a') + "/cut.bmp";

INSTANTIATE_TEST_SUITE_P(
    MessageBox, LongText,
    ::testing::Values(
        BoxCase{"AShortTextStaysOnOneRow", 13, "Cannot open clipboard.", 1},
        BoxCase{"ALongFileNameWithoutBlanks", 13,
                "Cannot create file \"" + kLongPath + "\". No such file or directory.", 0},
        BoxCase{"ALongFileNameAtTwiceTheTextHeight", 26, "Cannot create file \"" + kLongPath + "\". Permission denied.",
                0},
        BoxCase{"LongWordsBreakAtBlanks", 13,
                std::string(60, 'x') + " " + std::string(60, 'y') + " " + std::string(60, 'z'), 0},
        BoxCase{"LineBreaksStay", 13, "first line\nsecond line", 2},
        // A work area too small for any window: the box is laid out on the screen.
        BoxCase{
            "AnAbsurdWorkAreaGivesWayToTheScreen", 13, "Cannot open clipboard.", 1, {0, 0, 1, 1}, {0, 0, 1024, 768}},
        BoxCase{"ALongTextWithAnAbsurdWorkArea",
                13,
                std::string(60, 'x') + " " + std::string(60, 'y') + " " + std::string(60, 'z'),
                3,
                {500, 400, 501, 401},
                {0, 0, 1024, 768}}),
    [](const auto& info) { return std::string(info.param.name); });

// A two-line question whose text width, not the title, sets the box width in the caption test.
const std::string kQuestion = "cut.bmp 已存在。\n要替换它吗?";

// The title widens the box only as far as it needs, and never out of the work area.
TEST(Caption, AShortTitleLeavesTheBoxAtItsTextsWidthAndALongOneStaysInTheWorkArea) {
    VirtualDesktop::Config cfg;
    cfg.workArea = {0, 0, 1024, 728};
    VirtualDesktop desk(cfg);
    // An empty title gives the width of the text alone, the reference for the two shorter and
    // longer titles below.
    const int plain = ShowBox(desk, kQuestion, "").outer.Width();
    EXPECT_EQ(ShowBox(desk, kQuestion, "T").outer.Width(), plain);
    const Shown wide = ShowBox(desk, kQuestion, std::string(400, 'W'));
    EXPECT_GT(wide.outer.Width(), plain);
    EXPECT_EQ(wide.outer.Intersect(*cfg.workArea), wide.outer) << wide.outer.left << "," << wide.outer.right;
}

// One handler case: a function that throws from inside a timer event and the text the resulting
// default box must show.
struct HandlerError {
    const char* name;
    std::function<void()> raise;
    std::string shown;
};
void PrintTo(const HandlerError& c, std::ostream* os) { *os << c.name; }

class DefaultHandling : public ::testing::TestWithParam<HandlerError> {};

// What a handler throws ends it and shows the default box; the loop goes on.
TEST_P(DefaultHandling, ShowsTheLibrarysMessage) {
    VirtualDesktop desk;
    TApplication app(desk);
    auto* main = new TForm(&app);
    app.FormCreated(main);
    main->Show();
    auto* timer = new TTimer(main);
    timer->SetInterval(100);
    int ticks = 0;
    timer->OnTimer = [&](TObject&) {
        // Only the first tick throws; later ticks show that the application loop kept running
        // after the box was dismissed.
        if (++ticks == 1) GetParam().raise();
    };
    std::string text;
    // At 150 ms the first tick, at 100 ms, has already thrown and its box should have the focus;
    // the box's label captions are collected and Enter closes it.
    desk.At(desk.Now() + 150, [&] {
        TForm* box = app.FindForm(desk.GetFocus());
        ASSERT_TRUE(box && box != main);
        for (TControl* c : box->Controls())
            if (auto* l = dynamic_cast<TLabel*>(c)) text += l->Caption();
        desk.Press(plat::VK_RETURN);
    });
    // At 500 ms with a 100 ms timer there is room for several ticks, of which at least three are
    // required below.
    testing_support::RunFor(desk, app, 500);
    EXPECT_EQ(text, GetParam().shown);
    EXPECT_GE(ticks, 3);
}

INSTANTIATE_TEST_SUITE_P(
    Errors, DefaultHandling,
    ::testing::Values(HandlerError{"MemoryRunOut", [] { throw std::bad_alloc(); }, "Out of system resources."},
                      HandlerError{"TheLibrarysOwn", [] { throw EClipboardException(); }, "Cannot open clipboard."}),
    [](const auto& info) { return std::string(info.param.name); });

// A box answers its buttons' letters alone, as a system box does, besides Enter and Esc.
TEST(MessageBoxKeys, APlainLetterPressesTheButtonItNames) {
    // Each case names the key sent while the box is up, whether that key should close it, and the
    // result MessageBox must return.
    const struct {
        const char* name;
        TMsgButtons buttons;
        std::uint32_t key;
        bool closes;
        TModalResult result;
    } cases[] = {
        {"Y", TMsgButtons::YesNo, 'Y', true, TModalResult::mrYes},
        {"N", TMsgButtons::YesNo, 'N', true, TModalResult::mrNo},
        {"Return", TMsgButtons::YesNo, plat::VK_RETURN, true, TModalResult::mrYes},
        {"Esc", TMsgButtons::YesNo, plat::VK_ESCAPE, true, TModalResult::mrNo},
        {"another letter", TMsgButtons::YesNo, 'X', false, TModalResult::mrNo},
        {"O in the error box", TMsgButtons::Ok, 'O', true, TModalResult::mrOk},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        VirtualDesktop desk;
        TApplication app(desk);
        auto* main = new TForm(&app);
        app.FormCreated(main);
        main->Show();
        bool open = false;
        // The key is sent at 50 ms; at 100 ms a box that still has the focus was not closed by it
        // and gets Esc, which is why the case with another letter expects mrNo.
        desk.At(desk.Now() + 50, [&] { desk.Press(c.key); });
        desk.At(desk.Now() + 100, [&] {
            TForm* box = app.FindForm(desk.GetFocus());
            open = box && box != main;
            if (open) desk.Press(plat::VK_ESCAPE);
        });
        EXPECT_EQ(MessageBox("text", "Tintorel", TMsgIcon::Question, c.buttons), c.result);
        // open is set only when the box outlived the key, so it must equal the negation of closes.
        EXPECT_EQ(open, !c.closes);
    }
}

}  // namespace
