// The program's windows at larger system text (120, 144 and 192 dpi): no text is cut off, and
// the pictures and marks grow with the window, pixel for pixel where it doubles.
#include <functional>
#include <string>
#include <vector>

#include "ProgramFixture.h"
#include "toolkit/MessageBox.h"
#include "toolkit/Painters.h"
#include "toolkit/PixelScale.h"
#include "toolkit/TButton.h"
#include "toolkit/TFileSaveForm.h"
#include "ui/UnitAbout.h"

using namespace plat;
using testing_support::Program;

namespace {

// The controls of a form whose caption does not fit where the control draws it.
std::vector<std::string> Clipped(Platform& desk, vcl::TControl& parent) {
    // Depth first: a child's clipped captions are gathered before the control's own check, so the
    // children of hidden or captionless controls are still checked.
    std::vector<std::string> clipped;
    for (vcl::TControl* c : parent.Controls()) {
        for (const std::string& inner : Clipped(desk, *c)) clipped.push_back(inner);
        if (!c->Visible() || c->Caption().empty()) continue;
        const FontSpec font = c->Font.Spec();
        // Width of the caption as drawn, with the accelerator marker removed.
        const int text = desk.Fonts().TextWidth(font, vcl::StripAccelerator(c->Caption()));
        const int height = desk.Fonts().Metrics(font).Height();
        // The control's scale factor m/d, used to size the check and radio pictures.
        const int m = c->ScaleM(), d = c->ScaleD();
        // Where the text starts inside the control: labels report it, check boxes and radio
        // buttons put it after the scaled picture and gap, buttons 3 in from the frame and speed
        // buttons at 0; any other kind of control is not checked.
        int left = 0;
        if (auto* l = dynamic_cast<vcl::TLabel*>(c))
            left = l->TextOffset.x;
        else if (dynamic_cast<vcl::TCheckBox*>(c))
            left = vcl::PictureSize(13, m, d) + vcl::ScaleInt(4, m, d);
        else if (dynamic_cast<vcl::TRadioButton*>(c))
            left = vcl::PictureSize(12, m, d) + vcl::ScaleInt(5, m, d);
        else if (dynamic_cast<vcl::TButton*>(c))
            left = 3;  // inside the frame, on either side
        else if (!dynamic_cast<vcl::TSpeedButton*>(c))
            continue;
        const int right = dynamic_cast<vcl::TButton*>(c) ? c->Width() - 3 : c->Width();
        // Clipped when the text passes the right edge or the font's line height passes the
        // control's height; the entry names the control and its caption and gives both sizes.
        if (left + text > right || height > c->Height())
            clipped.push_back(c->Name + " \"" + c->Caption() + "\": " + std::to_string(text) + "x" +
                              std::to_string(height) + " in " + std::to_string(c->Width()) + "x" +
                              std::to_string(c->Height()));
    }
    return clipped;
}

// The form that has the focus once the dialog or box started by open shows.
void WithModal(Program& p, const std::function<void()>& open, const std::function<void(vcl::TForm&)> look) {
    // Queued before open runs, so it fires while the form that open shows is up; its Esc closes
    // that form, and seen proves the step found one.
    bool seen = false;
    p.desk.At(p.desk.Now() + 50, [&] {
        vcl::TForm* f = p.app.FindForm(p.desk.GetFocus());
        ASSERT_NE(f, nullptr);
        seen = true;
        look(*f);
        p.desk.Press(VK_ESCAPE);
    });
    open();
    EXPECT_TRUE(seen);
}

class NoTextClipped : public ::testing::TestWithParam<int> {};

TEST_P(NoTextClipped, InAnyWindowOfTheProgram) {
    // Started at the given system text height.
    Program p(testing_support::TextHeight(GetParam()));
    // Long values: a colour with a long name, far from the origin (the main window sits at the
    // bottom right).
    p.desk.FillWallpaper({0, 0, 1024, 768}, 0xC0DCC0);
    p.desk.MovePointer(1023, 300);
    p.Pump(100);
    // The long colour name is in place before the layout is checked.
    ASSERT_EQ(ui::FrmMain->LblTextColor->Caption(), "clMoneyGreen");
    EXPECT_EQ(Clipped(p.desk, *ui::FrmMain), std::vector<std::string>{});

    // SpeedButton1 opens the About window.
    p.ClickOn(ui::FrmMain->SpeedButton1);
    ASSERT_NE(ui::FrmAbout, nullptr);
    EXPECT_EQ(Clipped(p.desk, *ui::FrmAbout), std::vector<std::string>{});

    // The save dialog, an error box and a Yes/No box are each checked while shown.
    WithModal(
        p, [] { ui::FrmMain->SaveDialog1->Execute(); },
        [&](vcl::TForm& f) { EXPECT_EQ(Clipped(p.desk, f), std::vector<std::string>{}); });
    WithModal(
        p, [] { vcl::MessageBox("Cannot open clipboard.", "Tintorel", vcl::TMsgIcon::Stop); },
        [&](vcl::TForm& f) { EXPECT_EQ(Clipped(p.desk, f), std::vector<std::string>{}); });
    WithModal(
        p,
        [] {
            vcl::MessageBox("cut.bmp already exists.\nDo you want to replace it?", "Tintorel", vcl::TMsgIcon::Question,
                            vcl::TMsgButtons::YesNo);
        },
        [&](vcl::TForm& f) { EXPECT_EQ(Clipped(p.desk, f), std::vector<std::string>{}); });
}

// The system's text height at 96, 120, 144 and 192 dpi.
INSTANTIATE_TEST_SUITE_P(Dpi, NoTextClipped, ::testing::Values(13, 16, 20, 26),
                         [](const auto& info) { return "TextHeight" + std::to_string(info.param); });

// Pieces of the screen where a picture or a mark is drawn, by name, at the given text height.
std::vector<std::pair<std::string, PixelBuffer>> Pictures(int textHeight) {
    Program p(testing_support::TextHeight(textHeight));
    p.desk.MovePointer(0, 0);
    // With RadioButton3 checked, RadioButton1 and RadioButton3 give one unchecked and one checked
    // mark.
    ui::FrmMain->RadioButton3->SetChecked(true);
    p.ClickOn(ui::FrmMain->SpeedButton1);
    // Moved back to (0,0) after the click, so no piece is taken with the pointer over it.
    p.desk.MovePointer(0, 0);
    p.Pump(100);
    // A single screenshot, from which every piece is cut.
    const PixelBuffer screen = p.desk.Screenshot();
    std::vector<std::pair<std::string, PixelBuffer>> pieces;
    auto take = [&](const std::string& name, const vcl::TControl* c, int x, int y, int w, int h) {
        // Control coordinates turned into screen coordinates.
        const TPoint at = p.OnScreen(c, x, y);
        PixelBuffer piece(w, h);
        for (int py = 0; py < h; ++py)
            for (int px = 0; px < w; ++px) piece.at(px, py) = screen.at(at.x + px, at.y + py);
        pieces.emplace_back(name, std::move(piece));
    };
    auto* f = ui::FrmMain;
    for (const vcl::TSpeedButton* b : {f->SpeedButton1, f->SpeedButton2, f->SpeedButton3})
        take(b->Name, b, 0, 0, b->Width(), b->Height());
    // The check box side and the radio mark side are 13 and 12 per 13 of text height: 13 and 12 at
    // height 13, 26 and 24 at height 26; each is centred vertically in its control.
    const int box = 13 * textHeight / 13, mark = 12 * textHeight / 13;
    take("check box", f->onTopCheck, 0, (f->onTopCheck->Height() - box) / 2, box, box);
    for (const vcl::TRadioButton* r : {f->RadioButton1, f->RadioButton3})
        take(r->Name, r, 0, (r->Height() - mark) / 2, mark, mark);
    take("About picture", ui::FrmAbout->Image1, 0, 0, ui::FrmAbout->Image1->Width(), ui::FrmAbout->Image1->Height());
    return pieces;
}

TEST(Scaling, AtTwiceTheTextHeightEveryPictureAndMarkIsDoubledPixelForPixel) {
    // 13 and 26 are the text heights at 96 and 192 dpi.
    const auto normal = Pictures(13), doubled = Pictures(26);
    ASSERT_EQ(normal.size(), doubled.size());
    for (std::size_t i = 0; i < normal.size(); ++i) {
        const PixelBuffer &a = normal[i].second, &b = doubled[i].second;
        SCOPED_TRACE(normal[i].first);
        ASSERT_EQ(b.width, 2 * a.width);
        ASSERT_EQ(b.height, 2 * a.height);
        int differing = 0;
        // Each pixel of the doubled piece must equal the normal piece's pixel at half its
        // coordinates, so each source pixel becomes a 2x2 block.
        for (int y = 0; y < b.height; ++y)
            for (int x = 0; x < b.width; ++x) differing += b.at(x, y) != a.at(x / 2, y / 2);
        EXPECT_EQ(differing, 0);
    }
}

TEST(Scaling, BetweenWholeFactorsPicturesTakeTheNearestSizeWithoutNewColours) {
    PixelBuffer src(16, 16);
    // A two-colour checkerboard: any blending would give a third colour.
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) src.at(x, y) = (x + y) % 2 ? 0xFF0000FFu : 0xFFFFFF00u;
    // Scale factors m/d and the side each must give from 16: 2/1 gives 32, 16/13 gives 20, and
    // 27/13 gives 32, the size at the whole factor 2.
    const struct {
        int m, d, size;
    } cases[] = {{1, 1, 16}, {2, 1, 32}, {16, 13, 20}, {20, 13, 25}, {15, 12, 20}, {27, 13, 32}};
    for (const auto& c : cases) {
        const PixelBuffer out = vcl::ScalePicture(src, c.m, c.d);
        EXPECT_EQ(out.width, c.size) << c.m << "/" << c.d;
        EXPECT_EQ(out.height, c.size) << c.m << "/" << c.d;
        for (std::uint32_t px : out.pixels) ASSERT_TRUE(px == 0xFF0000FFu || px == 0xFFFFFF00u);
    }
}

// Where every control of a form is, how big its text is, and where the "+" sits.
std::vector<std::string> Layout(vcl::TControl& parent) {
    std::vector<std::string> out;
    for (vcl::TControl* c : parent.Controls()) {
        // One line per control: position, size and font height, plus the text offset for labels.
        std::string line = c->Name + " " + std::to_string(c->Left()) + "," + std::to_string(c->Top()) + " " +
                           std::to_string(c->Width()) + "x" + std::to_string(c->Height()) + " font " +
                           std::to_string(c->Font.Spec().height);
        if (auto* l = dynamic_cast<vcl::TLabel*>(c))
            line += " text at " + std::to_string(l->TextOffset.x) + "," + std::to_string(l->TextOffset.y);
        out.push_back(line);
        // Children follow their parent, so the list reads in tree order.
        for (const std::string& inner : Layout(*c)) out.push_back(inner);
    }
    return out;
}

struct DpiCase {
    const char* name;
    std::int32_t textHeight;
};
// Names each parameter in the test output.
void PrintTo(const DpiCase& c, std::ostream* os) { *os << c.name; }

class DpiChange : public ::testing::TestWithParam<DpiCase> {};

// Moved to a monitor of another DPI, the main window is laid out as one started there.
TEST_P(DpiChange, TheMainWindowIsLaidOutAsOneStartedAtTheNewDpi) {
    std::vector<std::string> started;
    TRect startedClient;
    {
        // This program ends with the block, before a second one starts at the default text height.
        Program p(testing_support::TextHeight(GetParam().textHeight));
        started = Layout(*ui::FrmMain);
        startedClient = p.desk.GetClientRect(ui::FrmMain->Handle());
    }
    Program p;
    const HWND h = ui::FrmMain->Handle();
    // A suggested rectangle at (200,100) with the client size of the program started at the new
    // DPI.
    const TRect suggested{200, 100, 200 + startedClient.Width(), 100 + startedClient.Height()};
    // The text height goes in the wParam slot and the suggested rectangle's address in lParam;
    // Pump(0) handles the message before the checks.
    p.desk.PostMessage(h, WM_DPICHANGED, static_cast<WPARAM>(GetParam().textHeight),
                       reinterpret_cast<LPARAM>(&suggested));
    p.Pump(0);
    // Controls, sizes, fonts and label offsets must match the started layout exactly.
    EXPECT_EQ(Layout(*ui::FrmMain), started);
    EXPECT_EQ(p.desk.GetClientRect(h), startedClient);
    const TRect outer = p.desk.GetWindowRect(h);
    // The outer window's top-left follows the suggested rectangle.
    EXPECT_EQ((TPoint{outer.left, outer.top}), (TPoint{200, 100}));
}

INSTANTIATE_TEST_SUITE_P(Scaling, DpiChange,
                         ::testing::Values(DpiCase{"To192", 26}, DpiCase{"To144", 20}, DpiCase{"To120", 16},
                                           DpiCase{"Unchanged", 13}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
