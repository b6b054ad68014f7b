/*
 * Paints a check box as a scaled 13-pixel mark with its caption beside it. Toggling goes through
 * SetChecked, which repaints and runs Click only when the state really changes.
 */
#include "toolkit/TCheckBox.h"

#include "toolkit/Painters.h"
#include "toolkit/PixelScale.h"
#include "toolkit/TForm.h"

namespace vcl {

TCheckBox::TCheckBox(TComponent* owner, TControl* parent) : TButtonControl(owner, parent) { TabStop = true; }

void TCheckBox::SetChecked(bool c) {
    if (c == checked_) return;
    checked_ = c;
    Invalidate();
    Click();
}

void TCheckBox::Paint(TCanvas& canvas) {
    const int box = PictureSize(13, ScaleM(), ScaleD());
    int top = (Height() - box) / 2;
    DrawScaledMark(canvas, 0, top, 13, 13, ScaleM(), ScaleD(), [&](TCanvas& c) {
        PaintCheckBox(c, {0, 0, 13, 13}, checked_, Enabled());
    });
    PaintBoxCaption(canvas, box + ScaleInt(4, ScaleM(), ScaleD()), Width(), Height(), Caption(), Enabled(),
                    ShowsFocusCue());
}

// An accelerator focuses the box before toggling it, and always reports the letter as handled.
bool TCheckBox::Accelerate(char32_t) {
    SetFocus();
    SetChecked(!checked_);
    return true;
}

}  // namespace vcl
