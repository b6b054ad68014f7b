// A push button, a check box and a radio button are pushed the same way: a left press let go
// over the control, or Space pressed and let go while it has the focus.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "platform/virtual/VirtualDesktop.h"
#include "support/RunApplication.h"
#include "toolkit/TApplication.h"
#include "toolkit/TButton.h"
#include "toolkit/TCheckBox.h"
#include "toolkit/TForm.h"
#include "toolkit/TRadioButton.h"

using namespace plat;

namespace {

// A form with one of each pushable control. The button counts its clicks in clicks, while the
// check box and radio buttons show a push through Checked.
struct PushForm : vcl::TForm {
    vcl::TButton* button;
    vcl::TCheckBox* check;
    vcl::TRadioButton* radio1;
    vcl::TRadioButton* radio2;
    int clicks = 0;
    explicit PushForm(vcl::TComponent* owner) : TForm(owner) {
        SetBoundsQuiet(100, 100, 300, 200);
        button = new vcl::TButton(this, this);
        button->SetBounds(10, 10, 75, 25);
        button->OnClick = [this](vcl::TObject&) { ++clicks; };
        check = new vcl::TCheckBox(this, this);
        check->SetBounds(10, 50, 100, 17);
        radio1 = new vcl::TRadioButton(this, this);
        radio1->SetBounds(10, 80, 100, 17);
        radio2 = new vcl::TRadioButton(this, this);
        radio2->SetBounds(10, 100, 100, 17);
        FinishCreate();
    }
};

// One parameter: which control to push, and how to tell afterwards whether it was pushed. Both
// take the form, since it is built anew for each test.
struct PushCase {
    const char* name;
    std::function<vcl::TControl*(PushForm&)> control;
    std::function<bool(PushForm&)> pushed;
};
// Lets gtest print a case by its name instead of its bytes.
void PrintTo(const PushCase& c, std::ostream* os) { *os << c.name; }

class Pushing : public ::testing::TestWithParam<PushCase> {
protected:
    // The form is shown and the queue pumped before the control is picked, so each test starts
    // with nothing pending.
    void SetUp() override {
        form = new PushForm(&app);
        app.FormCreated(form);
        form->Show();
        Pump();
        control = GetParam().control(*form);
    }
    // Runs for zero milliseconds of virtual time, so queued input is handled but no timer interval
    // passes.
    void Pump() { testing_support::RunFor(desk, app, 0); }
    // Converts a point relative to the control's top-left corner into screen coordinates. For
    // example, At(5, 60) lies 60 pixels below the control's top, past its height of 25 or 17.
    TPoint At(int x, int y) {
        const TRect r = control->FormRect();
        return desk.ClientToScreen(form->Handle(), {r.left + x, r.top + y});
    }
    // Uses the case's own pushed check, so one set of test bodies serves all three controls.
    bool Pushed() { return GetParam().pushed(*form); }

    VirtualDesktop desk;
    vcl::TApplication app{desk};
    PushForm* form = nullptr;
    vcl::TControl* control = nullptr;
};

// Checking between press and release shows that a press alone does not push.
TEST_P(Pushing, APressLetGoOverTheControlPushesIt) {
    const TPoint in = At(5, 5);
    desk.MouseDown(in.x, in.y);
    Pump();
    EXPECT_FALSE(Pushed()) << "not before the release";
    desk.MouseUp(in.x, in.y);
    Pump();
    EXPECT_TRUE(Pushed());
}

TEST_P(Pushing, APressLetGoElsewhereDoesNothing) {
    const TPoint in = At(5, 5), out = At(5, 60);
    desk.MouseDown(in.x, in.y);
    Pump();
    desk.MouseUp(out.x, out.y);
    Pump();
    EXPECT_FALSE(Pushed());
}

TEST_P(Pushing, SpacePushesOnTheReleaseOnlyWhenItWentDownHere) {
    control->SetFocus();
    Pump();
    desk.KeyDown(VK_SPACE, {}, " ");
    Pump();
    EXPECT_FALSE(Pushed()) << "not before the release";
    desk.KeyUp(VK_SPACE);
    Pump();
    EXPECT_TRUE(Pushed());
}

TEST_P(Pushing, SpaceLetGoAfterTheFocusCameHereDoesNothing) {
    // The focus starts on a different control: the check box when the button is under test, the
    // button otherwise.
    vcl::TControl* other = control == form->button ? static_cast<vcl::TControl*>(form->check) : form->button;
    other->SetFocus();
    Pump();
    desk.KeyDown(VK_SPACE, {}, " ");
    Pump();
    // The focus moves here while Space is still down, so the release reaches a control that never
    // saw the press.
    control->SetFocus();
    Pump();
    // Comparing with the state before the release keeps any effect of the focus change out of the
    // check.
    const bool before = Pushed();
    desk.KeyUp(VK_SPACE);
    Pump();
    EXPECT_EQ(Pushed(), before);
}

INSTANTIATE_TEST_SUITE_P(Controls, Pushing,
                         ::testing::Values(PushCase{"button", [](PushForm& f) { return f.button; },
                                                    [](PushForm& f) { return f.clicks > 0; }},
                                           PushCase{"check_box", [](PushForm& f) { return f.check; },
                                                    [](PushForm& f) { return f.check->Checked(); }},
                                           PushCase{"radio_button", [](PushForm& f) { return f.radio2; },
                                                    [](PushForm& f) { return f.radio2->Checked(); }}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
