/*
 * Drives a TMemo on a shown form through the virtual desktop's keyboard, mouse, wheel and
 * clipboard, then checks its text, selection, caret, scrolling and screen pixels. The Memo fixture
 * builds the form, pumps once, and turns memo-relative points into screen points. It measures text
 * with the desktop's fonts, so expectations follow the font in use rather than fixed pixel counts.
 * Parameterised suites cover editing keys on a two-line text and the wrapping of long lines. The
 * single tests cover the scroll bar, wheel, mouse selection, clipboard transfers, a clipboard that
 * cannot be written, caret blinking and selection colours.
 */
#include <gtest/gtest.h>

#include "platform/virtual/VirtualDesktop.h"
#include "support/RunApplication.h"
#include "toolkit/TApplication.h"
#include "toolkit/TButton.h"
#include "toolkit/TForm.h"
#include "toolkit/TMemo.h"
#include "toolkit/TScrollBar.h"

using namespace plat;
using vcl::TMemo;

namespace {

// A memo of the About window's size and font, and a default button after it.
struct MemoForm : vcl::TForm {
    TMemo* memo;
    vcl::TButton* button;
    int clicks = 0;
    explicit MemoForm(vcl::TComponent* owner) : TForm(owner) {
        BorderStyle = vcl::TFormBorderStyle::bsSingle;
        SetBoundsQuiet(100, 100, 300, 200);
        Font.Name = "宋体";
        Font.Height = -12;
        memo = new TMemo(this, this);
        memo->SetBounds(10, 10, 229, 105);
        button = new vcl::TButton(this, this);
        button->SetBounds(10, 150, 75, 25);
        button->SetCaption("OK");
        // As the default button, it is the one a plain Enter would click elsewhere on the form; a
        // test checks that Enter in the memo still adds a line.
        button->Default = true;
        button->OnClick = [this](vcl::TObject&) { ++clicks; };
        FinishCreate();
    }
};

struct Memo : ::testing::Test {
    VirtualDesktop desk;
    vcl::TApplication app{desk};
    MemoForm* form = nullptr;
    TMemo* memo = nullptr;

    void SetUp() override {
        form = new MemoForm(&app);
        app.FormCreated(form);
        form->Show();
        memo = form->memo;
        // The tests send keys straight after this pump without calling SetFocus, relying on the
        // memo holding the focus.
        Pump(0);
    }
    void Pump(std::uint64_t ms) { testing_support::RunFor(desk, app, ms); }
    // Press sends the key down and up. text is the character the key produces, such as "\r" for
    // Return, and every call pumps so the key is handled before the next check.
    void Key(std::uint32_t vk, VirtualKeyMods mods = {}, const std::string& text = "") {
        desk.Press(vk, mods, text);
        Pump(0);
    }
    void Type(const std::string& text) {
        desk.TypeText(text);
        Pump(0);
    }
    // A point of the memo (or of a child of it), in screen coordinates.
    TPoint Screen(const vcl::TControl* c, int x, int y) {
        TRect fr = c->FormRect();
        return desk.ClientToScreen(form->Handle(), {fr.left + x, fr.top + y});
    }
    // The screen point in the middle of the line box of row (counted from the top row) at x
    // pixels into the text.
    TPoint TextPoint(int x, int row) {
        // The row's top plus half a line height lands in the middle of its line box, clear of both
        // neighbouring rows.
        TRect t = memo->TextRect();
        return Screen(memo, t.left + x, t.top + row * LineHeight() + LineHeight() / 2);
    }
    // Widths and heights come from the same font engine and font spec the memo uses.
    int W(const std::string& s) { return desk.Fonts().TextWidth(memo->Font.Spec(), s); }
    int LineHeight() { return desk.Fonts().Metrics(memo->Font.Spec()).Height(); }
    void SetLineCount(int n) {
        std::vector<std::string> lines;
        for (int i = 0; i < n; ++i) lines.push_back("line " + std::to_string(i));
        memo->SetLines(lines);
    }
};

// ---- editing and moving with the keyboard ---------------------------------------------------

struct Step {
    std::uint32_t vk;  // 0: type text as an input method commits it
    VirtualKeyMods mods;
    const char* text;
};

// Each case starts from "abc\ndef" with the caret at caret and applies the steps in order.
// Afterwards, the text and the selection (start and length in characters) must match.
struct EditCase {
    const char* name;
    int caret;
    std::vector<Step> steps;
    const char* text;  // afterwards
    int selStart, selLength;
};
void PrintTo(const EditCase& c, std::ostream* os) { *os << c.name; }

class Editing : public Memo, public ::testing::WithParamInterface<EditCase> {};

TEST_P(Editing, KeysAndTypedTextChangeTheTextAndTheSelection) {
    const EditCase& c = GetParam();
    // The line break counts as one character: indices 0 to 2 are abc, 3 is the break, 4 to 6 are
    // def, and 7 is the end.
    memo->SetText("abc\ndef");
    memo->SetSelection(c.caret, c.caret);
    for (const Step& s : c.steps) {
        if (s.vk)
            Key(s.vk, s.mods, s.text);
        else
            Type(s.text);
    }
    EXPECT_EQ(memo->Text(), c.text);
    EXPECT_EQ(memo->SelStart(), c.selStart);
    EXPECT_EQ(memo->SelLength(), c.selLength);
}

const VirtualKeyMods kShift{.shift = true}, kCtrl{.ctrl = true}, kCtrlShift{.shift = true, .ctrl = true};

// Traced examples: from 6 (column 2 on the second line), Up lands on 2. From 1, Shift+Down lands
// on 5, a selection of 4. From 2, Ctrl+Shift+End reaches 7, a selection of 5. The two typed wide
// characters move the caret from 7 to 9, so indices count characters, not bytes.
INSTANTIATE_TEST_SUITE_P(
    Keys, Editing,
    ::testing::Values(
        EditCase{"typing_inserts_at_the_caret", 1, {{0, {}, "X"}}, "aXbc\ndef", 2, 0},
        EditCase{"an_input_method_commits_wide_characters", 7, {{0, {}, "取色"}}, "abc\ndef取色", 9, 0},
        EditCase{"enter_splits_the_line", 2, {{VK_RETURN, {}, "\r"}}, "ab\nc\ndef", 3, 0},
        EditCase{"backspace_at_a_line_start_joins_lines", 4, {{VK_BACK, {}, "\b"}}, "abcdef", 3, 0},
        EditCase{"delete_at_a_line_end_joins_lines", 3, {{VK_DELETE, {}, ""}}, "abcdef", 3, 0},
        EditCase{"backspace_at_the_start_does_nothing", 0, {{VK_BACK, {}, "\b"}}, "abc\ndef", 0, 0},
        EditCase{"delete_at_the_end_does_nothing", 7, {{VK_DELETE, {}, ""}}, "abc\ndef", 7, 0},
        EditCase{"shift_arrows_select_and_typing_replaces",
                 3,
                 {{VK_LEFT, kShift, ""}, {VK_LEFT, kShift, ""}, {0, {}, "Z"}},
                 "aZ\ndef",
                 2,
                 0},
        EditCase{"backspace_deletes_the_selection_only",
                 0,
                 {{VK_RIGHT, kShift, ""}, {VK_RIGHT, kShift, ""}, {VK_BACK, {}, "\b"}},
                 "c\ndef",
                 0,
                 0},
        EditCase{"left_collapses_a_selection_to_its_start",
                 1,
                 {{VK_RIGHT, kShift, ""}, {VK_RIGHT, kShift, ""}, {VK_LEFT, {}, ""}},
                 "abc\ndef",
                 1,
                 0},
        EditCase{
            "right_collapses_a_selection_to_its_end", 3, {{VK_LEFT, kShift, ""}, {VK_RIGHT, {}, ""}}, "abc\ndef", 3, 0},
        EditCase{"right_stops_at_the_end", 6, {{VK_RIGHT, {}, ""}, {VK_RIGHT, {}, ""}}, "abc\ndef", 7, 0},
        EditCase{"home_goes_to_the_line_start", 5, {{VK_HOME, {}, ""}}, "abc\ndef", 4, 0},
        EditCase{"end_goes_to_the_line_end", 4, {{VK_END, {}, ""}}, "abc\ndef", 7, 0},
        EditCase{"shift_end_selects_to_the_line_end", 1, {{VK_END, kShift, ""}}, "abc\ndef", 1, 2},
        EditCase{"ctrl_home_goes_to_the_start", 6, {{VK_HOME, kCtrl, ""}}, "abc\ndef", 0, 0},
        EditCase{"ctrl_shift_end_selects_to_the_end", 2, {{VK_END, kCtrlShift, ""}}, "abc\ndef", 2, 5},
        EditCase{"up_keeps_the_column", 6, {{VK_UP, {}, ""}}, "abc\ndef", 2, 0},
        EditCase{"down_keeps_the_column", 1, {{VK_DOWN, {}, ""}}, "abc\ndef", 5, 0},
        EditCase{"up_on_the_first_row_stays", 2, {{VK_UP, {}, ""}}, "abc\ndef", 2, 0},
        EditCase{"shift_down_selects_a_row", 1, {{VK_DOWN, kShift, ""}}, "abc\ndef", 1, 4},
        EditCase{"ctrl_a_then_typing_replaces_everything", 2, {{'A', kCtrl, "\x01"}, {0, {}, "x"}}, "x", 1, 0},
        EditCase{"control_characters_insert_nothing", 1, {{0, {}, "\x01\x7f\t"}}, "abc\ndef", 1, 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Memo, EnterMakesANewLineInsteadOfPressingTheDefaultButtonAndTabLeavesForTheButton) {
    memo->SetText("ab");
    memo->SetSelection(2, 2);
    // Return at the end inserts a break, and the default button's click count stays 0.
    Key(VK_RETURN, {}, "\r");
    EXPECT_EQ(memo->Text(), "ab\n");
    EXPECT_EQ(form->clicks, 0);

    // Tab is not inserted into the text; it moves the focus to the button and back again with
    // Shift.
    Key(VK_TAB, {}, "\t");
    EXPECT_TRUE(form->button->Focused());
    EXPECT_EQ(memo->Text(), "ab\n");
    Key(VK_TAB, {.shift = true}, "\t");
    EXPECT_TRUE(memo->Focused());
}

// ---- wrapping --------------------------------------------------------------------------------

struct WrapCase {
    const char* name;
    std::string line;
};
void PrintTo(const WrapCase& c, std::ostream* os) { *os << c.name; }

class Wrapping : public Memo, public ::testing::WithParamInterface<WrapCase> {};

// A row may end at the blank where it was broken, so trailing blanks are dropped before the row is
// measured against the width.
std::string TrimRight(std::string s) {
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
}

// The first piece of a row that could not have been put on the row above: a word, or one
// wide character.
std::string FirstUnit(const std::string& row) {
    // A lead byte of 0xE0 or above starts a three-byte UTF-8 sequence, the length of every wide
    // character in these cases. Otherwise the unit runs up to the first blank.
    if (!row.empty() && static_cast<unsigned char>(row[0]) >= 0xE0) return row.substr(0, 3);
    return row.substr(0, row.find(' '));
}

// The rows must rejoin to the line unchanged, and each row without its trailing blanks must fit
// the text width. Every row before the line's last must overflow if the next row's first unit were
// added, so no row breaks early. The extra "short" line marks where the long line's rows end.
TEST_P(Wrapping, EachRowFitsTheBoxAndTakesAsMuchAsFits) {
    const std::string& line = GetParam().line;
    memo->SetLines({line, "short"});
    int width = memo->TextRect().Width();
    std::vector<std::string> rows = memo->Rows();
    ASSERT_GE(rows.size(), 3u);
    EXPECT_EQ(rows.back(), "short");
    std::string joined;
    for (std::size_t i = 0; i + 1 < rows.size(); ++i) {
        joined += rows[i];
        EXPECT_LE(W(TrimRight(rows[i])), width) << rows[i];
        if (i + 2 < rows.size()) {
            EXPECT_GT(W(rows[i] + FirstUnit(rows[i + 1])), width) << rows[i];
        }
    }
    EXPECT_EQ(joined, line);
}

std::string Repeat(const std::string& s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += s;
    return out;
}

INSTANTIATE_TEST_SUITE_P(Lines, Wrapping,
                         ::testing::Values(WrapCase{"words_break_at_blanks", Repeat("colour probe ", 8) + "end"},
                                           WrapCase{"wide_characters_break_anywhere",
                                                    Repeat("按截图按钮开始截图，", 5)},
                                           WrapCase{"a_word_longer_than_the_box_is_cut", Repeat("m", 70)},
                                           WrapCase{"mixed_text", Repeat("按F4键复制Delphi颜色值 ", 4)}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Memo, ALongWordIsCutWhereItOverflows) {
    memo->SetText(Repeat("m", 70));
    // perRow is the number of whole "m" glyphs in the text width. With no blank to break at, the
    // first row must hold exactly that many.
    int perRow = memo->TextRect().Width() / W("m");
    std::vector<std::string> rows = memo->Rows();
    ASSERT_GE(rows.size(), 2u);
    EXPECT_EQ(static_cast<int>(rows[0].size()), perRow);
}

TEST_F(Memo, OnWrappedRowsUpDownKeepTheColumnAndEndStaysOnItsRow) {
    std::string line = Repeat("取", 40);
    memo->SetText(line);
    int perRow = memo->TextRect().Width() / W("取");
    ASSERT_EQ(memo->Rows()[0], Repeat("取", perRow));

    memo->SetSelection(3, 3);
    Key(VK_DOWN);
    // Down moves exactly one row's worth of characters, keeping column 3, and Up returns to index
    // 3.
    EXPECT_EQ(memo->CaretIndex(), 3 + perRow);
    Key(VK_UP);
    EXPECT_EQ(memo->CaretIndex(), 3);

    // The end of the first row is the start of the second; End shows the caret on the first.
    Key(VK_END);
    // Index perRow is both the end of the first row and the start of the second; after End the
    // caret is drawn at the right end of the first row.
    EXPECT_EQ(memo->CaretIndex(), perRow);
    TRect t = memo->TextRect();
    EXPECT_EQ(memo->CaretRect().top, t.top);
    EXPECT_EQ(memo->CaretRect().left, t.left + perRow * W("取"));
    Key(VK_HOME);
    EXPECT_EQ(memo->CaretIndex(), 0);
    Key(VK_END);
    // Right from there reaches perRow + 1, and the caret now shows on the second row.
    Key(VK_RIGHT);
    EXPECT_EQ(memo->CaretIndex(), perRow + 1);
    EXPECT_EQ(memo->CaretRect().top, t.top + LineHeight());
}

TEST_F(Memo, EditingRewrapsAndTheBoxScrollsToKeepTheCaretInView) {
    // Ten "a " pairs, 20 characters, fit on one row. Typing 60 b's at the end forces a wrap. Ten
    // more line breaks push the caret below the box, so the box must scroll and keep the whole
    // caret line inside the text rect.
    memo->SetText(Repeat("a ", 10));
    EXPECT_EQ(memo->Rows().size(), 1u);
    memo->SetSelection(20, 20);
    Type(Repeat("b", 60));
    EXPECT_GE(memo->Rows().size(), 2u);
    for (int i = 0; i < 10; ++i) Key(VK_RETURN, {}, "\r");
    int caretRow = memo->CaretRect().top;
    EXPECT_GT(memo->TopRow(), 0);
    EXPECT_GE(caretRow, memo->TextRect().top);
    EXPECT_LE(caretRow + LineHeight(), memo->TextRect().bottom);
}

// ---- pages, scrolling ------------------------------------------------------------------------

TEST_F(Memo, PageKeysMoveByTheRowsInViewAndCtrlEndShowsTheLastRow) {
    SetLineCount(40);
    int page = memo->VisibleRows();
    // The page is the number of whole line heights in 101 pixels; with a 13-pixel line that would
    // be 7.
    ASSERT_EQ(page, 101 / LineHeight());
    // Page Down scrolls by one page and puts the caret at the start of the first line newly shown,
    // found here by searching the text.
    Key(VK_NEXT);
    EXPECT_EQ(memo->TopRow(), page);
    EXPECT_EQ(memo->Lines()[static_cast<std::size_t>(page)], "line " + std::to_string(page));
    EXPECT_EQ(memo->CaretIndex(), static_cast<int>(memo->Text().find("line " + std::to_string(page))));
    Key(VK_PRIOR);
    EXPECT_EQ(memo->TopRow(), 0);
    EXPECT_EQ(memo->CaretIndex(), 0);

    // Ctrl+End scrolls so the last line sits at the bottom, and the scroll bar's position follows
    // TopRow.
    Key(VK_END, kCtrl);
    EXPECT_EQ(memo->TopRow(), 40 - page);
    EXPECT_EQ(memo->ScrollBar()->Position(), 40 - page);
    Key(VK_HOME, kCtrl);
    EXPECT_EQ(memo->TopRow(), 0);

    // Down from the last row in view scrolls by one row.
    for (int i = 0; i < page; ++i) Key(VK_DOWN);
    EXPECT_EQ(memo->TopRow(), 1);
}

TEST_F(Memo, TheScrollBarsArrowsRepeatWhileHeldTrackClicksPageAndTheThumbDrags) {
    SetLineCount(40);
    vcl::TScrollBar* sb = memo->ScrollBar();
    // max is the largest TopRow, which leaves the last page of lines in view.
    int page = memo->VisibleRows(), max = 40 - page;
    ASSERT_EQ(sb->MaxPosition(), max);
    // These points are 3 pixels inside the bar's bottom and top ends, used as the down and up
    // arrows.
    TPoint down = Screen(sb, sb->Width() / 2, sb->Height() - 3);
    TPoint up = Screen(sb, sb->Width() / 2, 3);

    desk.Click(down.x, down.y);
    Pump(0);
    EXPECT_EQ(memo->TopRow(), 1);

    // Held: one step now, one after 400 ms, then one every 50 ms until the button goes up.
    desk.MouseDown(down.x, down.y);
    // Tracing from TopRow 1: the press gives 2, 400 ms gives 3, and then 450, 500, 550 and 600 ms
    // give 4 to 7.
    Pump(600);
    EXPECT_EQ(memo->TopRow(), 7);
    desk.MouseUp(down.x, down.y);
    // After the release no further steps come, however long the pump runs.
    Pump(500);
    EXPECT_EQ(memo->TopRow(), 7);
    desk.Click(up.x, up.y);
    Pump(0);
    EXPECT_EQ(memo->TopRow(), 6);

    // A click on the track below the thumb pages down; the caret does not move.
    TRect thumb = sb->ThumbRect();
    TPoint below = Screen(sb, sb->Width() / 2, thumb.bottom + 2);
    desk.Click(below.x, below.y);
    Pump(0);
    // A track click adds one page to TopRow, and the caret stays at 0 although it has left the
    // view.
    EXPECT_EQ(memo->TopRow(), 6 + page);
    EXPECT_EQ(memo->CaretIndex(), 0);

    // The thumb follows the pointer to either end of the track.
    thumb = sb->ThumbRect();
    TPoint grab = Screen(sb, sb->Width() / 2, (thumb.top + thumb.bottom) / 2);
    desk.MouseDown(grab.x, grab.y);
    Pump(0);  // the press takes the capture, so moves outside the window still come
    // The pointer goes far below the track, so the position is clamped at max. Then it goes far
    // above and 30 pixels to the side, which is clamped at 0.
    desk.MovePointer(grab.x, grab.y + 500);
    Pump(0);
    EXPECT_EQ(memo->TopRow(), max);
    desk.MovePointer(grab.x + 30, grab.y - 500);
    Pump(0);
    EXPECT_EQ(memo->TopRow(), 0);
    desk.MouseUp(grab.x + 30, grab.y - 500);
    Pump(0);
    EXPECT_EQ(sb->Position(), 0);
}

TEST_F(Memo, TheWheelScrollsThreeRowsANotchWithoutMovingTheCaret) {
    SetLineCount(40);
    TPoint p = TextPoint(5, 1);
    // Tracing: -2 notches scroll down 6 rows, +1 scrolls up 3, and +5 would scroll up 15 but stops
    // at 0. Each wheel step is 3 rows per notch, and a negative delta scrolls down.
    desk.Wheel(p.x, p.y, -2);
    Pump(0);
    EXPECT_EQ(memo->TopRow(), 6);
    desk.Wheel(p.x, p.y, 1);
    Pump(0);
    EXPECT_EQ(memo->TopRow(), 3);
    desk.Wheel(p.x, p.y, 5);
    Pump(0);
    EXPECT_EQ(memo->TopRow(), 0);
    EXPECT_EQ(memo->CaretIndex(), 0);
}

TEST_F(Memo, WithEverythingInViewTheScrollBarDoesNothing) {
    memo->SetText("one\ntwo");
    vcl::TScrollBar* sb = memo->ScrollBar();
    // Two lines fit in view, so the bar cannot scroll, has no thumb, and ignores clicks on its
    // arrow.
    EXPECT_FALSE(sb->Scrollable());
    EXPECT_TRUE(sb->ThumbRect().IsEmpty());
    TPoint down = Screen(sb, sb->Width() / 2, sb->Height() - 3);
    desk.Click(down.x, down.y);
    Pump(0);
    EXPECT_EQ(memo->TopRow(), 0);
}

// ---- the mouse -------------------------------------------------------------------------------

TEST_F(Memo, AClickPlacesTheCaretAtTheNearestGapADragOrShiftClickSelects) {
    memo->SetText("abcdef\nghmjkl");
    // A little right of the gap after "gh" is still nearer to it than to the gap after "m".
    TPoint p = TextPoint(W("gh") + W("m") / 2 - 1, 1);
    desk.Click(p.x, p.y);
    Pump(0);
    EXPECT_EQ(memo->CaretIndex(), 9);
    EXPECT_EQ(memo->SelLength(), 0);

    // Right of a line's end: the end of that line.
    p = TextPoint(150, 0);
    desk.Click(p.x, p.y);
    Pump(0);
    EXPECT_EQ(memo->CaretIndex(), 6);

    // The drag runs from the gap after "a" on the first line to the gap after "ghmj" on the
    // second, which selects indices 1 to 11.
    TPoint from = TextPoint(W("a"), 0), to = TextPoint(W("ghmj"), 1);
    desk.MouseDown(from.x, from.y);
    desk.MovePointer(to.x, to.y);
    desk.MouseUp(to.x, to.y);
    Pump(0);
    EXPECT_EQ(memo->SelText(), "bcdef\nghmj");

    p = TextPoint(W("abc"), 0);
    desk.Click(p.x, p.y);
    Pump(0);
    // Shift is held across the second click, so the selection grows from the caret at 3 to the
    // click at 5: "de".
    desk.KeyDown(VK_SHIFT);
    TPoint q = TextPoint(W("abcde"), 0);
    desk.Click(q.x, q.y);
    desk.KeyUp(VK_SHIFT);
    Pump(0);
    EXPECT_EQ(memo->SelText(), "de");
}

TEST_F(Memo, DraggingBelowTheBoxScrollsAndSelectsFurther) {
    SetLineCount(40);
    TPoint from = TextPoint(0, 0);
    desk.MouseDown(from.x, from.y);
    Pump(0);
    // This point is 10 pixels below the memo's bottom edge, outside the text box.
    TPoint below = Screen(memo, 20, memo->Height() + 10);
    // Each move is handled before the next: moves that pile up in the queue count as one.
    for (int i = 0; i < 5; ++i) {
        desk.MovePointer(below.x, below.y + i);
        Pump(0);
    }
    // Five handled moves below the box scroll five rows.
    EXPECT_EQ(memo->TopRow(), 5);
    desk.MouseUp(below.x, below.y + 4);
    Pump(0);
    std::string selected = memo->SelText();
    EXPECT_EQ(memo->SelStart(), 0);
    EXPECT_EQ(selected.substr(0, 12), "line 0\nline ");
    // The selection ends on line VisibleRows + 4, the bottom row in view once the top row is 5.
    EXPECT_EQ(std::count(selected.begin(), selected.end(), '\n'), memo->VisibleRows() + 4);
}

// ---- the clipboard ---------------------------------------------------------------------------

TEST_F(Memo, CopyCutAndPasteGoThroughTheClipboard) {
    memo->SetText("abc\ndef");
    // The text part carries the control character that Ctrl with that letter produces.
    Key('A', kCtrl, "\x01");
    Key('C', kCtrl, "\x03");
    EXPECT_EQ(desk.ClipboardText(), "abc\ndef");
    EXPECT_EQ(memo->Text(), "abc\ndef");

    // SetSelection takes a start and an end, so (1, 3) selects "bc".
    memo->SetSelection(1, 3);
    Key('X', kCtrl, "\x18");
    EXPECT_EQ(desk.ClipboardText(), "bc");
    EXPECT_EQ(memo->Text(), "a\ndef");

    // Line breaks of any system become lines; tabs become blanks, other controls vanish.
    desk.SetClipboardTextFromOtherProgram("x\r\ny\tz\x01\rw");
    memo->SetSelection(1, 1);
    Key('V', kCtrl, "\x16");
    EXPECT_EQ(memo->Text(), "ax\ny z\nw\ndef");
    EXPECT_EQ(memo->CaretIndex(), 8);

    // Copying nothing leaves the clipboard as it was.
    Key('C', kCtrl, "\x03");
    EXPECT_EQ(desk.ClipboardText(), "x\r\ny\tz\x01\rw");
}

TEST_F(Memo, PastingBrokenUtf8KeepsTheTextReadable) {
    memo->SetText("");
    // A stray byte, a cut-off sequence, an overlong form and an encoded surrogate: one
    // replacement character for each part a decoder rejects.
    // clang-format off
    desk.SetClipboardTextFromOtherProgram("a\xff" "b\xe5\x8f" "c\xc0\xaf" "d\xed\xa0\x80" "e");
    // clang-format on
    Key('V', kCtrl, "\x16");
    EXPECT_EQ(memo->Text(), "a\uFFFDb\uFFFDc\uFFFD\uFFFDd\uFFFD\uFFFD\uFFFDe");
}

TEST_F(Memo, ACutThatCannotReachTheClipboardKeepsTheText) {
    memo->SetText("abc");
    memo->SetSelection(0, 3);
    // While the clipboard is held, Ctrl+X cannot store the text. The timer expects the focus on a
    // form other than the memo's and dismisses it with Return.
    desk.HoldClipboard(true);
    bool sawBox = false;
    desk.At(desk.Now() + 100, [&] {
        vcl::TForm* box = app.FindForm(desk.GetFocus());
        ASSERT_NE(box, nullptr);
        ASSERT_NE(box, form);
        sawBox = true;
        desk.Press(VK_RETURN);
    });
    Key('X', kCtrl, "\x18");
    // The callback must have run before Key returns, so the box appeared while Ctrl+X was being
    // handled.
    EXPECT_TRUE(sawBox);
    EXPECT_EQ(memo->Text(), "abc");
    EXPECT_EQ(memo->SelLength(), 3);
}

// ---- painting --------------------------------------------------------------------------------

TEST_F(Memo, TheCaretBlinksRepaintingOnlyItsOwnPixels) {
    // The trailing blanks put the caret at index 4 over plain background, so only the caret can
    // darken those pixels.
    memo->SetText("ab    ");
    memo->SetSelection(4, 4);
    Pump(0);
    TRect caret = memo->CaretRect();
    ASSERT_FALSE(caret.IsEmpty());
    TPoint at = Screen(memo, caret.left, caret.top + LineHeight() / 2);
    auto caretDark = [&] {
        for (int y = caret.top; y < caret.bottom; ++y) {
            TPoint p = Screen(memo, caret.left, y);
            if (desk.ScreenPixel(p.x, p.y) != 0x000000) return false;
        }
        return true;
    };
    EXPECT_TRUE(caretDark());
    EXPECT_TRUE(memo->CaretVisible());

    int presented = desk.PresentedPixels(form->Handle());
    // After 530 ms the caret is hidden, and only its own rectangle is presented again; another 530
    // ms shows it once more.
    Pump(530);
    EXPECT_FALSE(memo->CaretVisible());
    EXPECT_NE(desk.ScreenPixel(at.x, at.y), 0x000000u);
    EXPECT_EQ(desk.PresentedPixels(form->Handle()) - presented, caret.Width() * caret.Height());
    Pump(530);
    EXPECT_TRUE(caretDark());

    // Out of focus there is no caret and the blink paints nothing.
    Key(VK_TAB, {}, "\t");
    EXPECT_FALSE(memo->CaretVisible());
    presented = desk.PresentedPixels(form->Handle());
    Pump(2000);
    EXPECT_EQ(desk.PresentedPixels(form->Handle()), presented);
}

TEST_F(Memo, TheSelectionIsDrawnInTheHighlightColoursWhileFocused) {
    memo->SetText("mmmm");
    memo->SetSelection(1, 3);
    Pump(0);
    TRect t = memo->TextRect();
    std::uint32_t highlight = vcl::ColorToPixel(vcl::clHighlight), window = vcl::ColorToPixel(vcl::clWindow);
    // The top row of the line box: the glyph area below it may hold ink.
    TPoint selected = Screen(memo, t.left + W("m") + 1, t.top);
    TPoint plain = Screen(memo, t.left + W("mmmm") + 4, t.top);
    EXPECT_EQ(desk.ScreenPixel(selected.x, selected.y), highlight);
    EXPECT_EQ(desk.ScreenPixel(plain.x, plain.y), window);

    // Once the memo has lost the focus, the selected cells are drawn in the window colour.
    Key(VK_TAB, {}, "\t");
    EXPECT_EQ(desk.ScreenPixel(selected.x, selected.y), window);
}

}  // namespace
