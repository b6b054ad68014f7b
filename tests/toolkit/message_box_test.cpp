#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "platform/virtual/VirtualDesktop.h"
#include "toolkit/MessageBox.h"
#include "toolkit/TApplication.h"
#include "toolkit/TLabel.h"

using namespace vcl;
using plat::TRect;
using plat::VirtualDesktop;

namespace {

struct Shown {
    TRect outer;
    std::string text;  // the rows joined again
    int rows = 0;
    bool clipped = false;  // a row wider than the box's client area
};

// Shows a message box over a main form and looks at it once it is up.
Shown ShowBox(VirtualDesktop& desk, const std::string& text) {
    TApplication app(desk);
    auto* main = new TForm(&app);
    app.FormCreated(main);
    main->Show();
    Shown shown;
    desk.At(desk.Now() + 50, [&] {
        TForm* box = app.FindForm(desk.GetFocus());
        ASSERT_NE(box, nullptr);
        ASSERT_NE(box, main);
        shown.outer = desk.GetWindowRect(box->Handle());
        for (TControl* c : box->Controls())
            if (auto* l = dynamic_cast<TLabel*>(c)) {
                shown.text += l->Caption();
                ++shown.rows;
                shown.clipped |= l->Left() + desk.Fonts().TextWidth(l->Font.Spec(), l->Caption()) > box->ClientWidth();
            }
        desk.Press(plat::VK_RETURN);
    });
    MessageBox(text, "Tintorel", TMsgIcon::Stop);
    return shown;
}

struct BoxCase {
    const char* name;
    int textHeight;
    std::string text;
    int rows;  // 0: more than one
};
void PrintTo(const BoxCase& c, std::ostream* os) { *os << c.name; }

class LongText : public ::testing::TestWithParam<BoxCase> {};

TEST_P(LongText, WrapsSoTheBoxFitsInTheWorkAreaAndNoRowIsClipped) {
    const BoxCase& c = GetParam();
    VirtualDesktop::Config cfg;
    cfg.textHeight = c.textHeight;
    cfg.workArea = TRect{0, 0, 1024, 728};
    VirtualDesktop desk(cfg);
    const Shown s = ShowBox(desk, c.text);
    EXPECT_EQ(s.outer.Intersect(*cfg.workArea), s.outer) << s.outer.left << "," << s.outer.right;
    EXPECT_FALSE(s.clipped);
    if (c.rows)
        EXPECT_EQ(s.rows, c.rows);
    else
        EXPECT_GT(s.rows, 1);
    std::string joined;
    for (char ch : c.text)
        if (ch != '\n') joined += ch;
    EXPECT_EQ(s.text, joined) << "nothing is lost at the breaks";
}

const std::string kLongPath = "/tmp/" + std::string(300, 'a') + "/cut.bmp";

INSTANTIATE_TEST_SUITE_P(
    MessageBox, LongText,
    ::testing::Values(BoxCase{"AShortTextStaysOnOneRow", 13, "Cannot open clipboard.", 1},
                      BoxCase{"ALongFileNameWithoutBlanks", 13,
                              "Cannot create file \"" + kLongPath + "\". No such file or directory.", 0},
                      BoxCase{"ALongFileNameAtTwiceTheTextHeight", 26,
                              "Cannot create file \"" + kLongPath + "\". Permission denied.", 0},
                      BoxCase{"LongWordsBreakAtBlanks", 13,
                              std::string(60, 'x') + " " + std::string(60, 'y') + " " + std::string(60, 'z'), 0},
                      BoxCase{"LineBreaksStay", 13, "first line\nsecond line", 2}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
