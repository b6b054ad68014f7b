/*
 * Implements a radio button whose group is every TRadioButton among its parent's controls.
 * Checking one unchecks the others through SetChecked, which also makes the checked one the
 * group's tab stop and fires Click. Pushed, the arrow keys and accelerators all end in
 * SetChecked(true).
 */
#include "toolkit/TRadioButton.h"

#include <algorithm>

#include "toolkit/Painters.h"
#include "toolkit/PixelScale.h"
#include "toolkit/TForm.h"

namespace vcl {

// An unchecked button starts out of the tab order; SetChecked turns TabStop on for the checked
// one.
TRadioButton::TRadioButton(TComponent* owner, TControl* parent) : TButtonControl(owner, parent) { TabStop = false; }

std::vector<TRadioButton*> TRadioButton::Group() const {
    std::vector<TRadioButton*> group;
    for (TControl* c : Parent()->Controls())
        if (auto* r = dynamic_cast<TRadioButton*>(c)) group.push_back(r);
    return group;
}

// The early return stops the recursion: unchecking the others calls SetChecked(false) on each,
// which returns at once for those already unchecked. Click fires only on a change to checked,
// after the others are cleared.
void TRadioButton::SetChecked(bool c) {
    if (c == checked_) return;
    checked_ = c;
    TabStop = c;
    Invalidate();
    if (!c) return;
    for (TRadioButton* other : Group())
        if (other != this) other->SetChecked(false);
    Click();
}

void TRadioButton::Paint(TCanvas& canvas) {
    // The mark is 12 pixels at 100% and grows with the control's scale, and the caption starts a
    // scaled 5 pixels after it.
    const int mark = PictureSize(12, ScaleM(), ScaleD());
    int top = (Height() - mark) / 2;
    DrawScaledMark(canvas, 0, top, 12, 12, ScaleM(), ScaleD(), [&](TCanvas& c) {
        PaintRadioButton(c, {0, 0}, checked_, Enabled());
    });
    PaintBoxCaption(canvas, mark + ScaleInt(5, ScaleM(), ScaleD()), Width(), Height(), Caption(), Enabled(),
                    ShowsFocusCue());
}

void TRadioButton::MouseDown(TMouseButton button, TShiftState shift, int x, int y) {
    TButtonControl::MouseDown(button, shift, x, y);
    if (button == TMouseButton::mbLeft) SetFocus();
}

bool TRadioButton::KeyDown(std::uint32_t key, TShiftState shift) {
    int step = 0;
    if (key == plat::VK_DOWN || key == plat::VK_RIGHT) step = 1;
    if (key == plat::VK_UP || key == plat::VK_LEFT) step = -1;
    if (step == 0) return TButtonControl::KeyDown(key, shift);
    auto group = Group();
    // The arrows skip hidden or disabled buttons; if this one is among them, the key is taken but
    // nothing moves.
    std::erase_if(group, [](TRadioButton* r) { return !r->Visible() || !r->Enabled(); });
    auto it = std::find(group.begin(), group.end(), this);
    if (it == group.end()) return true;
    auto n = static_cast<std::ptrdiff_t>(group.size());
    // Adding n before the modulo keeps the index non-negative: with 3 buttons, stepping back from
    // index 0 gives (0 - 1 + 3) % 3 = 2, the last button.
    auto i = ((it - group.begin()) + step + n) % n;
    TRadioButton* next = group[static_cast<std::size_t>(i)];
    next->SetFocus();
    next->SetChecked(true);
    return true;
}

bool TRadioButton::Accelerate(char32_t) {
    SetFocus();
    SetChecked(true);
    return true;
}

}  // namespace vcl
