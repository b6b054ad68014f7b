/*
 * Checks that a form repaints its whole client area when the desktop invalidates it, even if a
 * control asked for a smaller repaint in the same turn. One form with a single label is shown and
 * pumped. Each case then changes the label's caption, invalidates the window through the desktop,
 * or both. It pumps once and counts how many pixels the desktop received for the window. A label
 * change alone must present some pixels but fewer than the client area.
 */
#include <gtest/gtest.h>

#include "platform/virtual/VirtualDesktop.h"
#include "support/RunApplication.h"
#include "toolkit/TApplication.h"
#include "toolkit/TForm.h"
#include "toolkit/TLabel.h"

using namespace plat;

namespace {

struct LabelForm : vcl::TForm {
    vcl::TLabel* label;
    explicit LabelForm(vcl::TComponent* owner) : TForm(owner) {
        BorderStyle = vcl::TFormBorderStyle::bsSingle;
        SetBoundsQuiet(100, 100, 200, 100);
        label = new vcl::TLabel(this, this);
        label->SetBounds(10, 10, 60, 13);
        label->SetCaption("one");
        FinishCreate();
    }
};

// A window whose pixels the desktop lost (shown anew on another surface) wants all of them
// again, also when a control changed in the same turn.
TEST(FormPaint, TheDesktopsInvalidationIsPaintedWithTheFormsOwnChanges) {
    VirtualDesktop desk;
    vcl::TApplication app{desk};
    auto* form = new LabelForm(&app);
    app.FormCreated(form);
    form->Show();
    testing_support::RunFor(desk, app, 0);
    const TRect client = desk.GetClientRect(form->Handle());
    struct Case {
        const char* what;
        bool labelChanges, desktopInvalidates;
        int presented;  // at least
    };
    const Case cases[] = {
        {"the label alone", true, false, 1},
        {"the desktop alone", false, true, client.Width() * client.Height()},
        {"both", true, true, client.Width() * client.Height()},
    };
    for (const Case& c : cases) {
        // PresentedPixels accumulates over the form's life, so each case subtracts the count taken
        // before it.
        const int before = desk.PresentedPixels(form->Handle());
        // Appending to the caption guarantees a real change in every case that wants one.
        if (c.labelChanges) form->label->SetCaption(form->label->Caption() + "+");
        // A null rectangle invalidates the whole window, as the expected counts of the full client
        // area show.
        if (c.desktopInvalidates) desk.InvalidateRect(form->Handle(), nullptr);
        testing_support::RunFor(desk, app, 0);
        const int presented = desk.PresentedPixels(form->Handle()) - before;
        EXPECT_GE(presented, c.presented) << c.what;
        if (!c.desktopInvalidates) {
            // Without the desktop's invalidation, only the label's part may be presented.
            EXPECT_LT(presented, client.Width() * client.Height()) << c.what;
        }
    }
}

}  // namespace
